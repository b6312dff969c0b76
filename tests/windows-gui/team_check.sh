#!/usr/bin/env bash
# Runs team_check.exe under Wine in a throwaway prefix, in a folder of its own.
#
#   team_check.sh <team_check.exe> <work folder>
set -euo pipefail
exe=$1 work=$2
source "$(dirname "$0")/session.sh" "$work"
folder=$work/team
mkdir -p "$folder"
step "team_check"
wine "$exe" "$(winepath -w "$folder")" </dev/null
