#pragma once

// A TCP relay on 127.0.0.1 to a port of this computer that holds every chunk of bytes `oneWay`
// on its way in each direction, as a distant network does (two of them: a round trip), and
// counts the round trips made through it: each time a client sends again after it has heard
// from the server, and the handshake of each new connection (its first bytes wait for it too).
// A client's goodbye (PostgreSQL's Terminate message) is no round trip: nothing waits for it.
//
// tc netem does the same in the kernel; the relay needs neither root, nor a network namespace,
// nor the kernel's netem module.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class DelayRelay {
public:
    using Clock = std::chrono::steady_clock;

    DelayRelay(int targetPort, std::chrono::microseconds oneWay)
        : target_(targetPort), oneWay_(oneWay) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback(0);
        socklen_t length = sizeof address;
        if (listener_ < 0 ||
            ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }

    ~DelayRelay() {
        if (listener_ >= 0) {
            ::shutdown(listener_, SHUT_RDWR);
        }
        if (acceptor_.joinable()) {
            acceptor_.join();
        }
        if (listener_ >= 0) {
            ::close(listener_);
        }
        for (auto& link : links_) {
            link->stop();
        }
        links_.clear();
    }

    DelayRelay(const DelayRelay&) = delete;
    DelayRelay& operator=(const DelayRelay&) = delete;

    // The port to connect to; 0 when the relay could not listen.
    int port() const { return port_; }
    long long roundTrips() const { return roundTrips_.load(); }

private:
    struct Chunk {
        Clock::time_point due;
        std::string bytes; // empty: the sender has closed its side
    };

    // One direction of a connection: a reader that stamps each chunk with its time of
    // delivery, and a writer that delivers it then.
    struct Direction {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<Chunk> queue;

        void push(Chunk chunk) {
            {
                const std::lock_guard lock(mutex);
                queue.push_back(std::move(chunk));
            }
            ready.notify_one();
        }
        Chunk pop() {
            std::unique_lock lock(mutex);
            ready.wait(lock, [this] { return !queue.empty(); });
            Chunk chunk = std::move(queue.front());
            queue.pop_front();
            return chunk;
        }
    };

    struct Link {
        int client = -1;
        int server = -1;
        Direction up;   // client to server
        Direction down; // server to client
        std::atomic<bool> heard{true};
        std::atomic<int> finished{0};
        std::thread threads[4];

        void stop() {
            ::shutdown(client, SHUT_RDWR);
            ::shutdown(server, SHUT_RDWR);
            for (std::thread& t : threads) {
                if (t.joinable()) {
                    t.join();
                }
            }
            ::close(client);
            ::close(server);
        }
    };

    static sockaddr_in loopback(int port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        return address;
    }

    void acceptLoop() {
        for (;;) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                return; // shut down
            }
            const Clock::time_point accepted = Clock::now();
            const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_in address = loopback(target_);
            if (server < 0 || ::connect(server, reinterpret_cast<const sockaddr*>(&address),
                                        sizeof address) != 0) {
                ::close(client);
                if (server >= 0) {
                    ::close(server);
                }
                continue;
            }
            const int yes = 1;
            ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            // Links whose both sides have closed go.
            links_.remove_if([](const std::unique_ptr<Link>& l) {
                if (l->finished.load() < 4) {
                    return false;
                }
                l->stop();
                return true;
            });
            auto link = std::make_unique<Link>();
            link->client = client;
            link->server = server;
            Link* l = link.get();
            ++roundTrips_; // the handshake
            // The client's first bytes leave once the handshake's round trip is over.
            const Clock::time_point handshaken = accepted + 2 * oneWay_;
            l->threads[0] = std::thread([this, l, handshaken] { read(*l, true, handshaken); });
            l->threads[1] = std::thread([this, l] { read(*l, false, {}); });
            l->threads[2] = std::thread([l] { write(*l, l->up, l->server); });
            l->threads[3] = std::thread([l] { write(*l, l->down, l->client); });
            links_.push_back(std::move(link));
        }
    }

    void read(Link& l, bool up, Clock::time_point notBefore) {
        Direction& direction = up ? l.up : l.down;
        const int from = up ? l.client : l.server;
        static const char terminate[] = {'X', 0, 0, 0, 4};
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(from, buffer, sizeof buffer);
            const Clock::time_point now = Clock::now();
            if (n <= 0) {
                direction.push({now, {}});
                break;
            }
            if (!up) {
                l.heard = true;
            } else if (!(n == sizeof terminate && std::memcmp(buffer, terminate, n) == 0) &&
                       l.heard.exchange(false)) {
                ++roundTrips_;
            }
            direction.push({std::max(now, notBefore) + oneWay_,
                            std::string(buffer, static_cast<std::size_t>(n))});
        }
        ++l.finished;
    }

    static void write(Link& l, Direction& direction, int to) {
        bool open = true;
        for (;;) {
            Chunk chunk = direction.pop();
            std::this_thread::sleep_until(chunk.due);
            if (chunk.bytes.empty()) {
                ::shutdown(to, SHUT_WR);
                break;
            }
            for (std::size_t sent = 0; open && sent < chunk.bytes.size();) {
                const ssize_t n =
                    ::send(to, chunk.bytes.data() + sent, chunk.bytes.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) {
                    open = false; // the rest is read and dropped until the end
                } else {
                    sent += static_cast<std::size_t>(n);
                }
            }
        }
        ++l.finished;
    }

    int target_;
    std::chrono::microseconds oneWay_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<long long> roundTrips_{0};
    std::thread acceptor_;
    std::list<std::unique_ptr<Link>> links_; // the acceptor's, until it has stopped
};
