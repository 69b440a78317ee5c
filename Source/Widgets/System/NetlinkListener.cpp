/*
 * Turns kernel messages about links, addresses and routes into one callback per burst. The
 * constructor opens the socket and the wake pipe and then starts the thread, which sleeps in run()
 * until either becomes readable. Datagrams go through reportsChange(), and the callback runs once
 * the socket is drained. The destructor writes to the pipe and joins the thread before closing the
 * descriptors, so run() can't use a closed one.
 */
#include "Widgets/System/NetlinkListener.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace harbex {

NetlinkListener::NetlinkListener(Changed changed) : changed(std::move(changed)) {
    // Non-blocking because run() reads until EAGAIN; a blocking recv() would hang there and miss
    // the wake pipe.
    socket = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (socket < 0)
        return;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::pipe2(wake, O_CLOEXEC) != 0) {
        ::close(socket);
        // Makes isListening() false and keeps the destructor from closing the same descriptor
        // again.
        socket = -1;
        return;
    }
    thread = std::thread([this] { run(); });
}

NetlinkListener::~NetlinkListener() {
    if (thread.joinable()) {
        const char stop = 1;
        [[maybe_unused]] auto written = ::write(wake[1], &stop, 1);
        thread.join();
    }
    for (int fd : {socket, wake[0], wake[1]})
        if (fd >= 0)
            ::close(fd);
}

bool NetlinkListener::reportsChange(const void* buffer, std::size_t length) {
    // Walk the headers by hand: the NLMSG_* macros compare signed and unsigned lengths.
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    std::size_t offset = 0;
    while (length - offset >= sizeof(nlmsghdr)) {
        nlmsghdr header;
        std::copy(bytes + offset, bytes + offset + sizeof header, reinterpret_cast<unsigned char*>(&header));
        if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > length - offset)
            return false;
        switch (header.nlmsg_type) {
        case RTM_NEWLINK:
        case RTM_DELLINK:
        case RTM_NEWADDR:
        case RTM_DELADDR:
        case RTM_NEWROUTE:
        case RTM_DELROUTE: return true;
        default: break;
        }
        // Messages start on 4-byte bounds, so one of 29 bytes moves the offset by 32. If it ends a
        // 29-byte datagram, the offset passes the length, and the break keeps the unsigned
        // subtraction in the loop condition from wrapping.
        offset += NLMSG_ALIGN(header.nlmsg_len);
        if (offset >= length)
            break;
    }
    return false;
}

void NetlinkListener::run() {
    std::array<unsigned char, 16384> buffer;
    for (;;) {
        pollfd fds[2] = {{socket, POLLIN, 0}, {wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents)
            return;
        bool change = false;
        for (;;) {
            const ssize_t count = ::recv(socket, buffer.data(), buffer.size(), 0);
            if (count < 0) {
                // ENOBUFS means the kernel dropped messages for us: something changed.
                change = change || errno == ENOBUFS;
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS)
                    break;
                if (errno == EINTR)
                    continue;
                return;
            }
            change = reportsChange(buffer.data(), static_cast<std::size_t>(count)) || change;
        }
        // Counted before the call, so a callback that reads deliveredBatches() finds its own batch
        // included.
        if (change) {
            ++delivered;
            if (changed)
                changed();
        }
    }
}

} // namespace harbex
