#include "app/setup_script.h"

#include "package_index.h"

const char PackageIndexUrl[] = PYSETUP_PACKAGE_INDEX_URL;

const char SetupCommands[] =
    "pip config set global.index-url " PYSETUP_PACKAGE_INDEX_URL "\r\n"
    "python.exe -m pip install --upgrade pip\r\n"
    "pip install scrapy\r\n"
    "pip install cryptography==3.3.2\r\n"
    "pip install pyOpenSSL==20.0.1\r\n"
    "pip install twisted==21.2.0\r\n"
    "pip show cryptography pyOpenSSL twisted\r\n";
