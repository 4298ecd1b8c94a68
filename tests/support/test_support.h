// Helpers shared by the test programs.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace qztest {

// Runs work in a child process with standard output discarded; its wait
// status (-1 when no child could be made). The child ends after work.
int StatusOfChild(const std::function<void()>& work);

// A fresh folder under the system temporary folder, removed with everything in
// it when the object goes out of scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(const std::string& name) const;

private:
    std::string path_;
};

// Makes folder the working folder for the object's lifetime, then goes back.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::string& folder);
    ~WorkingFolder();
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

    bool entered() const { return entered_; }

private:
    std::string previous_;
    bool entered_ = false;
};

// Tests write readable UTF-8 literals; the engines work in GBK.
std::string Gbk(const std::string& utf8);
std::string Utf8(const std::string& gbk);

// Whole-file helpers for fixtures and checks.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

// A TCP socket listening on 127.0.0.1 at a port the system picks: the
// socket (-1 when none could be made), its port in port.
int ListenOnLoopback(int backlog, int& port);

// A non-blocking TCP connection to port of 127.0.0.1 from the second
// loopback address 127.0.0.2, so that a server's limits per address leave
// 127.0.0.1 free; -1 when it cannot be made.
int ConnectFromSecondAddress(int port);
// The same from the loopback address 127.0.0.N.
int ConnectFromLoopback(int port, int n);
// Sends request twice in one write over one connection from the second
// loopback address, as a client that pipelines does, reads the answers as
// they come and answers the bodies of those that came whole (by their
// Content-Length) before the server closed or 60 s passed.
std::vector<std::string> PipelinedTwice(int port, const std::string& request);
// Whether a TCP connection to address:port (an IPv4 address such as
// "127.0.0.2") is accepted: a server bound to another interface refuses it.
bool AcceptsConnection(const std::string& address, int port);
// True when the peer closed the connection within timeout.
bool ClosedByServer(int fd, std::chrono::milliseconds timeout);
// Raises the process's limit of open files to count where the hard limit
// allows it; false when it stays below.
bool AllowOpenFiles(size_t count);

// Folder of the committed fixtures (tests/data).
std::string DataDir();
// The query translator the checkout ships (utils/Parser.lua).
std::string ShippedParser();

}  // namespace qztest
