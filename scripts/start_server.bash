# Sourced by the demo scripts. start_server LOG COMMAND...: starts a server
# that answers GET /isactive on a free port, trying a few random ones; "{port}"
# in COMMAND's arguments stands for the port. Sets server (its process id) and
# port, which stays empty when no server started.
start_server() {
  local log=$1 candidate
  shift
  port=""
  for _ in 1 2 3 4 5; do
    candidate=$((20000 + RANDOM % 20000))
    "${@//\{port\}/$candidate}" > "$log" 2>&1 &
    server=$!
    for _ in $(seq 50); do
      if curl -s "http://127.0.0.1:$candidate/isactive" > /dev/null 2>&1; then port=$candidate; return; fi
      kill -0 "$server" 2>/dev/null || break
      sleep 0.1
    done
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  done
  server=""
}
