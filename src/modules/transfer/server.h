#pragma once
// The phone transfer server: HTTP on every interface, the first free port of
// 47800-47829, every route under "/t/" + the session token. Bounded: a fixed
// pool of workers that take a request only once its whole head has arrived
// (within a few seconds), caps on connections waiting per address and open in
// all, one request per connection and read limits, so no device on the
// network can exhaust the program's threads or hold the server. The page and
// the state polls are answered by the gate's own threads, without a worker.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/files.h"
#include "kernel/result.h"
#include "modules/transfer/session.h"

namespace venno {

inline constexpr std::size_t kTransferWorkers = 32;
inline constexpr std::size_t kTransferPerAddress = 16;
inline constexpr std::size_t kTransferConnections = 256;
inline constexpr std::size_t kTransferUploadBuffer = 256 * 1024;
inline constexpr std::string_view kTransferOverLimit = "límite superado";
// Received files: names cleaned to 150 characters, then "name (1)" ... "name (999)".
inline constexpr std::size_t kTransferNameChars = 150;
inline constexpr NameCounters kTransferNameCounters{1, 999};

// A request target taken apart: the path before the first "?" without its
// leading slashes, split at every "/" (empty segments kept, nothing decoded),
// and the query after it.
struct TransferTarget {
    std::vector<std::string_view> segments;
    std::string_view query;
};
TransferTarget split_transfer_target(std::string_view target);

// Whether the target names this session: "t", then the token, compared in
// constant time.
bool transfer_token_matches(const TransferTarget& target, std::string_view token);

// "iPhone", "iPad", "Android", "Mac", "PC Windows" or "Dispositivo".
std::string device_from_user_agent(std::string_view user_agent);

// The raw value of the first "name=" piece of the query, if any.
std::optional<std::string_view> query_name(std::string_view query);

// %XX of either case becomes its byte, "+" a blank; the bytes read as UTF-8
// with invalid sequences replaced.
std::string transfer_percent_decode(std::string_view raw);

// Whether a request, by its head, is one the server's own loop answers: a
// GET of the page or of the state (or of nothing of the session, a 404),
// answered in full at once. Uploads, texts and downloads go to a worker.
bool transfer_answered_at_once(std::string_view head);

// A download index: unsigned decimal, a leading "+" accepted.
std::optional<std::size_t> download_index(std::string_view segment);

// The server of one session, bound and with its workers running.
struct TransferServer;
struct TransferServerDeleter {
    void operator()(TransferServer* server) const;
};
using TransferServerPtr = std::unique_ptr<TransferServer, TransferServerDeleter>;

// Listens on the first port from first to last that binds on host, serving
// the sessions of `service`. Fails with kTransferNoFreePorts when none does,
// or with the system's text when the workers cannot start.
Result<TransferServerPtr> transfer_bind(TransferService& service, const std::string& host, int first_port,
                                        int last_port);
int transfer_server_port(const TransferServer& server);

// Started by a session, two per session: its server and its expiry check.
inline constexpr std::string_view kTransferThread = "venno-transfer";
// The server thread's body: serves until `stop` is asked, then closes the
// port and waits for the requests still running.
void transfer_serve(TransferServer& server, std::stop_token stop);
// Ends the requests the server is answering: a body still arriving is cut
// (its partial file goes), a download stops.
void transfer_cut_requests(TransferServer& server);

}  // namespace venno
