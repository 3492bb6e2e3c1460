#pragma once
// Receiving a file from a phone. The body goes into a hidden file beside its
// final place and takes its final name, one that replaces nothing, only once
// its last byte is in: an upload cut short, or one the program was killed
// in the middle of, never sits in the folder looking finished.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "kernel/guarded.h"
#include "kernel/result.h"

namespace venno {

// A partial upload is named this prefix, 32 lower-case hexadecimal digits
// and this suffix, a name no person or other program would give a file.
inline constexpr std::string_view kUploadPartPrefix = ".venno-upload-";
inline constexpr std::string_view kUploadPartSuffix = ".part";
bool is_upload_part_name(std::string_view name);

// The partial files one receiver is writing, by path. A name goes in before
// its file is made and out after the file is gone or moved, so a sweep that
// finds a partial file not listed here knows nobody is writing it.
struct UploadParts {
    Guarded<std::set<std::string>> live;
};

// A body read piece by piece: it hands each piece to the sink until the body
// ends (true) or the sink or the connection stops it (false).
using UploadSink = std::function<bool(const char* data, std::size_t size)>;
using UploadBody = std::function<bool(const UploadSink& sink)>;

struct UploadRequest {
    std::string save_dir;     // the session's folder for received files
    std::string name;         // as the phone gave it, decoded
    std::uint64_t limit = 0;  // bytes; one more fails with kTransferOverLimit
    // The bytes received so far, while they arrive: at most once per 150 ms.
    std::function<void(std::uint64_t bytes)> progress;
};

struct ReceivedFile {
    std::filesystem::path path;
    std::uint64_t size = 0;
};

// Receives the body into save_dir under the cleaned name, or its first
// numbered form free when the body is complete. Fails with
// kNoDownloadsFolder when save_dir names no absolute folder, with
// kTransferOverLimit, kNoFreeName or the system's text otherwise; after a
// failure nothing of the upload is left.
// The partial file is listed in `parts` while it is written.
Result<ReceivedFile> receive_transfer_upload(UploadParts& parts, const UploadRequest& request, const UploadBody& body);

// Deletes the partial uploads that a killed run left in folder; the ones
// listed in `parts` (still being received) stay.
void remove_abandoned_uploads(UploadParts& parts, const std::filesystem::path& folder);

}  // namespace venno
