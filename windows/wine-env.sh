# Sourced by the scripts that run the Windows tests: one private Wine prefix under the
# build folder, quiet, headless, with its own HOME. Expects ORVINTA_WINE_DIR.
: "${ORVINTA_WINE_DIR:?ORVINTA_WINE_DIR must name the folder for the Wine prefix}"
export WINEPREFIX="$ORVINTA_WINE_DIR/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
export HOME="$ORVINTA_WINE_DIR/home"
export XDG_RUNTIME_DIR="$ORVINTA_WINE_DIR/run"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
: "${ORVINTA_WINE:=wine}"
: "${ORVINTA_WINESERVER:=wineserver}"
: "${ORVINTA_WINEBOOT:=wineboot}"
