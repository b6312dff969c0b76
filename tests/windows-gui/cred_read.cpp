// Reads one entry of the Windows Credential Manager the way the program stores it and
// writes its secret to standard output (UTF-8, no newline), so the smoke test can see
// from outside what the program saved. Exit code 1 when there is no such entry, 2 on
// an error.
//
//   cred_read.exe <service> <user>
#include <cstdio>
#include <exception>

#include "platform/credentials.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: cred_read <service> <user>\n", stderr);
        return 2;
    }
    try {
        const auto secret = platform::make_system_credential_store()->read(argv[1], argv[2]);
        if (!secret) {
            return 1;
        }
        std::fwrite(secret->data(), 1, secret->size(), stdout);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}
