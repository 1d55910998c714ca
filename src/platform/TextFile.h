#pragma once
// The program's own text files: 8-bit lines ending in CR LF, read with any
// line end, and replaced atomically so a crash never leaves half a file.

#include <string>
#include <string_view>
#include <vector>

#include "platform/TempFile.h"

namespace platform {

// Splits on CR LF, LF or a lone CR; a final line end adds no empty line.
std::vector<std::string> SplitLines(std::string_view text);

// Reads the whole file; throws std::system_error when it cannot be read.
std::string ReadFileText(const std::string& path);
std::vector<std::string> ReadTextLines(const std::string& path);

// Writes to a temporary file beside the target, flushes it to disk and
// renames it over the target. Throws std::system_error on failure and leaves
// the target as it was. mode applies when the file is created. A target
// that already holds exactly this content is left alone, and false says so.
// Flush::No skips both flushes to disk, for a spare copy whose loss in a
// power cut costs nothing: other processes still never see it half written.
bool WriteFileAtomic(const std::string& path, std::string_view content, unsigned mode = 0644, Flush flush = Flush::Yes);
// Every line followed by CR LF.
void WriteTextLines(const std::string& path, const std::vector<std::string>& lines, unsigned mode = 0644,
                    Flush flush = Flush::Yes);

// Test hook: when set, called after the temporary file is complete and
// before the rename, to stand for a crash at the worst moment.
using BeforeRenameHook = void (*)(const std::string& tempPath);
void SetBeforeRenameHook(BeforeRenameHook hook);

}  // namespace platform
