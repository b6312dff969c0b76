// A stand-in BackOffice.exe that does nothing: what the tests of the installed clients
// look at is its version resource (versioned_client.rc.in), never its running.
int main() {
    return 0;
}
