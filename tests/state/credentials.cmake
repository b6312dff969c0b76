# Tests of the program's credential entries: over the in-memory store, and in a real
# keyring inside a private D-Bus session (tests/support/keyring-session.sh).
orvinta_add_test(test_credentials SOURCES test_credentials.cpp LIBS state LABELS core
                 TIMEOUT 30)
orvinta_add_test(test_credentials_keychain SOURCES test_credentials_keychain.cpp LIBS state
                 LABELS keychain TIMEOUT 60
                 WRAPPER sh ${PROJECT_SOURCE_DIR}/tests/support/keyring-session.sh)
