#pragma once
// The file channel between the web process extension (src/webext/) and the program: the
// names of its messages, the GVariant types of their parameters and answers, and its
// limits. Both sides include this header, so a change here reaches both. Toolkit-free.
#include <cstddef>

namespace orvane::shell::file_channel {

/// Reads of whole files: the paths, in order; the answer holds one error text per path
/// (empty where it was opened) and, in the same order, the descriptors of the opened files.
inline constexpr char kRead[] = "orvane-fs:read";
inline constexpr char kReadParameters[] = "(as)";
inline constexpr char kReadAnswer[] = "(as)";

/// The start of a write: the path and the length the page is about to write; the answer
/// holds the write's id and an error text, with the temporary file's descriptor when empty.
inline constexpr char kWriteBegin[] = "orvane-fs:write-begin";
inline constexpr char kWriteBeginParameters[] = "(st)";
inline constexpr char kWriteBeginAnswer[] = "(ts)";

/// The end of a write: its id and the errno value of the page's own write (0 when none);
/// the answer is an error text, empty once the target holds the bytes.
inline constexpr char kWriteEnd[] = "orvane-fs:write-end";
inline constexpr char kWriteEndParameters[] = "(ti)";
inline constexpr char kWriteEndAnswer[] = "(s)";

/// What the extension is given when it starts: the page's origin, and the sound server
/// property and value its streams carry.
inline constexpr char kExtensionData[] = "(sss)";

/// How many files one read message may name. Each opened file travels with the answer,
/// so the batch is bounded; the page's copy of it is MAX_READS_PER_MESSAGE in
/// ui/src/shell/bridge.ts.
inline constexpr std::size_t kMaxReadsPerMessage = 32;

}  // namespace orvane::shell::file_channel
