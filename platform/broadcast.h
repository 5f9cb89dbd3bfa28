// Telling running programs that the environment changed.
#pragma once

namespace platform {

// Sends WM_SETTINGCHANGE naming "Environment" to every top-level window;
// returns once each has answered, timed out (5 s) or been skipped as hung.
// The outcome is not examined: a slow window must not stop the setup.
void AnnounceEnvironmentChange() noexcept;

}  // namespace platform
