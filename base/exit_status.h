// The exit statuses of orvaldin-dump. A run's status is the highest of its files', but
// for the last two, which end the run at once.
#pragma once

namespace orv {

inline constexpr int kDumpOk = 0;
inline constexpr int kDumpCannotOpen = 1;   // also a usage error
inline constexpr int kDumpNotPe = 2;        // a signature check failed
inline constexpr int kDumpTruncated = 3;    // --max-rows reached, or a bounded search cut
inline constexpr int kDumpFormatError = 4;  // a conversion value that is not hexadecimal
inline constexpr int kDumpWriteError = 5;   // the output could not be written: the run stops
inline constexpr int kDumpOutOfMemory = 6;
inline constexpr int kDumpInternalError = 7;  // any other exception

}  // namespace orv
