// A stand-in for the client that exits at once: lets the login benchmark run do_login
// from end to end while the process start costs as little as a start can.
int main() {
    return 0;
}
