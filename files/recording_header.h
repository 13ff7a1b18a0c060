// The recording header's own reset; its accessors are declared in abf_file.h.
#pragma once

// Back to the state before any recording was loaded, as in a fresh process (tests).
void ResetRecordingHeader();
