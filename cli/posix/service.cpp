#include "cli/service.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "base/drive_letter.h"
#include "cli/console.h"
#include "cli/service_protocol.h"
#include "include/kestrion.h"

namespace {

// A refusal that tells the client to answer from its cache instead.
constexpr const char* askElsewhere = "ask elsewhere: ";

std::string drivesSetting() {
    const char* setting = std::getenv("KESTRION_DRIVES");
    return setting != nullptr ? setting : "";
}

// $XDG_RUNTIME_DIR/kestrion; empty when the variable is unset or relative.
std::filesystem::path runtimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/') return {};
    return std::filesystem::path(runtime) / "kestrion";
}

// The runtime folder, made if missing: a folder of this user's alone, not
// a link, so that no one else can put a socket of their own in its place.
bool secureFolder(const std::filesystem::path& folder, std::string& error) {
    mkdir(folder.c_str(), 0700);
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        error = folder.string() + " is not a folder";
        return false;
    }
    if (info.st_uid != getuid() || (info.st_mode & 077) != 0) {
        error = folder.string() + " must belong to this user alone (mode 0700)";
        return false;
    }
    return true;
}

bool addressOf(const std::filesystem::path& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

int connectTo(const std::filesystem::path& path) {
    sockaddr_un address;
    if (!addressOf(path, address)) return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool peerUid(int fd, uid_t& uid) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
    uid = credentials.uid;
    return true;
}

// The uid a connection is taken to come from. KESTRION_SERVE_PEER_UID lets
// a test present another user: it is obeyed only when it names a uid other
// than this process's, so it can refuse peers but never admit one.
uid_t presentedUid(uid_t peer) {
    const char* seam = std::getenv("KESTRION_SERVE_PEER_UID");
    if (seam == nullptr) return peer;
    unsigned long value = 0;
    const auto [end, failure] = std::from_chars(seam, seam + std::strlen(seam), value);
    if (failure != std::errc() || *end != '\0' || value == getuid()) return peer;
    return static_cast<uid_t>(value);
}

void setTimeouts(int fd, int seconds) {
    const timeval limit{seconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// False when the peer went away or stopped reading; never a SIGPIPE.
bool sendAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t sent = send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        text.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

// One request line; nothing with error set when it is too long, cut short
// or late.
std::optional<std::string> readRequest(int fd, std::string& error) {
    std::string line;
    char buffer[4096];
    while (line.find('\n') == std::string::npos) {
        if (line.size() > maxRequestBytes) {
            error = "The request is longer than " + std::to_string(maxRequestBytes) + " bytes.";
            return std::nullopt;
        }
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            error = "The request ended before its line break.";
            return std::nullopt;
        }
        line.append(buffer, static_cast<size_t>(got));
    }
    line.resize(line.find('\n'));
    if (line.size() > maxRequestBytes) {
        error = "The request is longer than " + std::to_string(maxRequestBytes) + " bytes.";
        return std::nullopt;
    }
    return line;
}

bool sameScope(const IndexRequest& a, const IndexRequest& b) {
    return a.allDrives == b.allDrives && a.includeDirectories == b.includeDirectories &&
           (a.allDrives || normalizeDriveLetter(a.drive.c_str()) == normalizeDriveLetter(b.drive.c_str()));
}

void answer(int fd, const IndexRequest& scope) {
    setTimeouts(fd, 10);
    uid_t peer = 0;
    if (!peerUid(fd, peer) || presentedUid(peer) != getuid()) {
        sendAll(fd, encodeRefusal(std::string(askElsewhere) + "the service answers its own user only"));
        return;
    }
    std::string error;
    const std::optional<std::string> line = readRequest(fd, error);
    if (!line) {
        sendAll(fd, encodeRefusal(error));
        return;
    }
    const std::optional<ServiceRequest> request = decodeRequest(*line, error);
    if (!request) {
        sendAll(fd, encodeRefusal(error));
        return;
    }
    if (request->drives != drivesSetting() || !sameScope(request->scope, scope)) {
        sendAll(fd, encodeRefusal(std::string(askElsewhere) + "the service holds another drive or mapping"));
        return;
    }
    const MatchListing listing = listMatches(request->query, request->limit, !request->pathsOnly);
    // A client that left mid-answer costs only this answer.
    sendAll(fd, listing.ok ? encodeListing(listing, request->pathsOnly) : encodeRefusal(listing.error));
}

// The socket to remove when an interrupt ends the service; set by the
// service's thread, read by the interrupt's.
struct ServiceSocket {
    std::mutex lock;
    std::string path;
};

ServiceSocket& serviceSocket() {
    static ServiceSocket socket;
    return socket;
}

}  // namespace

int runServe(const IndexRequest& scope, bool quiet) {
    const std::filesystem::path folder = runtimeFolder();
    std::string error;
    if (folder.empty()) error = "XDG_RUNTIME_DIR is not set: the service keeps its socket in the user's runtime folder";
    else secureFolder(folder, error);
    if (!error.empty()) {
        reportError(error);
        return 1;
    }
    if (!driveIsMapped(scope)) return 1;
    const std::filesystem::path path = folder / "service.sock";
    if (const int running = connectTo(path); running >= 0) {
        close(running);
        reportError("a service already answers at " + path.string());
        return 1;
    }
    // Clients answer from their cache until the index is ready.
    if (!openIndex(scope)) return 1;
    sockaddr_un address;
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    unlink(path.c_str());  // left by a service that was killed
    if (listener < 0 || !addressOf(path, address) ||
        bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        chmod(path.c_str(), 0600) != 0 || listen(listener, 64) != 0) {
        reportError("cannot listen at " + path.string() + ": " + std::strerror(errno));
        zent_unload_index();
        return 1;
    }
    {
        ServiceSocket& socket = serviceSocket();
        std::lock_guard<std::mutex> guard(socket.lock);
        socket.path = path.string();
    }
    if (!quiet) std::fprintf(stderr, "kestrion: serving the index at %s\n", path.c_str());
    for (;;) {
        const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE) continue;
            reportError(std::string("the service stops: ") + std::strerror(errno));
            break;
        }
        answer(client, scope);
        close(client);
    }
    unlink(path.c_str());
    zent_unload_index();
    return 1;
}

std::optional<MatchListing> askService(const IndexRequest& scope, const EngineQuery& query, uint64_t limit,
                                       bool pathsOnly, std::string& why) {
    const std::filesystem::path folder = runtimeFolder();
    if (folder.empty()) {
        why = "XDG_RUNTIME_DIR is not set";
        return std::nullopt;
    }
    const int fd = connectTo(folder / "service.sock");
    if (fd < 0) {
        why = "no service runs (kestrion serve)";
        return std::nullopt;
    }
    // Only a service of this user is believed.
    uid_t owner = 0;
    if (!peerUid(fd, owner) || owner != getuid()) {
        close(fd);
        why = "the service's socket belongs to another user";
        return std::nullopt;
    }
    setTimeouts(fd, 120);
    ServiceRequest request;
    request.scope = scope;
    request.drives = drivesSetting();
    request.query = query;
    request.limit = limit;
    request.pathsOnly = pathsOnly;
    // A service that refuses may answer and close before the request is
    // written: its answer is read all the same.
    sendAll(fd, encodeRequest(request));
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    MatchListing listing;
    if (!decodeAnswer(text, listing)) {
        why = "the service's answer was cut short";
        return std::nullopt;
    }
    if (!listing.ok && listing.error.starts_with(askElsewhere)) {
        why = listing.error.substr(std::strlen(askElsewhere));
        return std::nullopt;
    }
    return listing;
}

void noteNoService(const std::string& why, bool quiet) {
    const std::filesystem::path folder = runtimeFolder();
    if (quiet || folder.empty()) return;
    std::string error;
    if (!secureFolder(folder, error)) return;
    const std::filesystem::path mark = folder / "no-service-noted";
    const int fd = open(mark.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;  // said before in this login
    close(fd);
    std::fprintf(stderr, "kestrion: %s; answering from the index cache (said once; `systemctl --user enable --now "
                         "kestrion` keeps a service running)\n",
                 why.c_str());
}

void stopService() {
    ServiceSocket& socket = serviceSocket();
    std::lock_guard<std::mutex> guard(socket.lock);
    if (!socket.path.empty()) unlink(socket.path.c_str());
}
