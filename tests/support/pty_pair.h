#pragma once

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QString>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

// A pseudo-terminal pair: the component opens the slave by its path, the test plays the far end on the
// master. Real bytes through the kernel's tty layer, no hardware needed.
class PtyPair {
public:
    PtyPair() {
        termios raw{};
        cfmakeraw(&raw);
        char name[256] = {};
        if (openpty(&master_, &slave_, name, &raw, nullptr) == 0) {
            path_ = QString::fromLocal8Bit(name);
            fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        }
    }
    ~PtyPair() {
        if (master_ >= 0) {
            ::close(master_);
        }
        if (slave_ >= 0) {
            ::close(slave_);
        }
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool ok() const { return master_ >= 0; }
    // The far end goes away, as a pulled adapter does: the slave's reads and writes fail from now on.
    void CloseFarEnd() {
        ::close(master_);
        master_ = -1;
    }
    QString SlavePath() const { return path_; }
    // The far end's descriptor, non-blocking, for a far end that waits on it with poll.
    int MasterFd() const { return master_; }

    void WriteFromFarEnd(const std::vector<std::uint8_t>& bytes) const {
        [[maybe_unused]] const auto n = ::write(master_, bytes.data(), bytes.size());
    }

    // Reads at the far end until `count` bytes came or the deadline passed.
    std::vector<std::uint8_t>
    ReadAtFarEnd(std::size_t count, std::chrono::milliseconds deadline = std::chrono::seconds(5)) const {
        std::vector<std::uint8_t> got;
        const auto until = std::chrono::steady_clock::now() + deadline;
        while (got.size() < count && std::chrono::steady_clock::now() < until) {
            std::uint8_t buffer[256];
            const auto n = ::read(master_, buffer, sizeof buffer);
            if (n > 0) {
                got.insert(got.end(), buffer, buffer + n);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return got;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    QString path_;
};
