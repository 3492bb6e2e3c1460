#pragma once
// The port of the loopback preview server, set once when it starts. The shell
// reads it to let frames navigate to that server's pages and nowhere else on
// the loopback address.
namespace venno {

void set_preview_server_port(int port);
// 0 while the server has not started.
int preview_server_port();

}  // namespace venno
