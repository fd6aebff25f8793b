// Tells the real-time scan service about programs that talk to mail servers.
#pragma once

#include <cstdint>
#include <string>

// Announces a program the first time that it uses a mail port, and again later if that did not get through.
void jov_NoticeMailClient(const std::string& path, uint32_t destinationPort);

void jov_ForgetMailClients();
