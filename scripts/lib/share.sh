# shellcheck shell=bash disable=SC2034
# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by bench/share.sh and scripts/share_check.sh: a folder of this
# machine served over SFTP by an sshd of our own (keys, config and pid in a
# temporary folder, on a free loopback port; the system's ssh setup is never
# read or touched), reached through bench/delay_forwarder.py, which holds
# every chunk back by half a round trip each way, and mounted with sshfs, as a
# NAS would be. share_stop takes down everything share_* started; the caller
# puts it in its EXIT trap.
#
# After share_start: share_tmp (the temporary folder), share_user,
# share_sshd_port, share_key; after fwd_start: fwd_port, fwd_pid;
# ssh_cmd is the ssh line for rsync -e (through the forwarder).

share_repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
share_tmp=""
share_sshd_pid=""
fwd_pid=""
fwd_port=""
share_mounts=()

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Waits up to 10 s for something to listen on 127.0.0.1:PORT.
wait_port() {
    local port=$1
    for _ in $(seq 100); do
        if python3 -c 'import socket, sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), 0.2).close()' "$port" 2>/dev/null; then
            return 0
        fi
        sleep 0.1
    done
    echo "share: nothing listens on port $1" >&2
    return 1
}

# share_start [BASE]: keys, config and sshd in a new folder under BASE
# (default /tmp).
share_start() {
    share_tmp=$(mktemp -d "${1:-/tmp}/twinmere-share.XXXXXX")
    share_user=$(id -un)
    share_sshd_port=$(free_port)
    share_key=$share_tmp/user_key
    ssh-keygen -q -t ed25519 -N "" -C twinmere-bench-host -f "$share_tmp/host_key"
    ssh-keygen -q -t ed25519 -N "" -C twinmere-bench-user -f "$share_key"
    cp "$share_key.pub" "$share_tmp/authorized_keys"
    # sshd run by root wants its privilege separation folder, which only a
    # started ssh service makes.
    if [ "$(id -u)" = 0 ] && [ ! -d /run/sshd ]; then mkdir -m 0755 /run/sshd; fi
    cat >"$share_tmp/sshd_config" <<EOF
Port $share_sshd_port
ListenAddress 127.0.0.1
HostKey $share_tmp/host_key
PidFile $share_tmp/sshd.pid
AuthorizedKeysFile $share_tmp/authorized_keys
AllowUsers $share_user
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
X11Forwarding no
PrintMotd no
Subsystem sftp internal-sftp
LogLevel ERROR
EOF
    /usr/sbin/sshd -D -f "$share_tmp/sshd_config" -E "$share_tmp/sshd.log" &
    share_sshd_pid=$!
    wait_port "$share_sshd_port"
}

# fwd_start RTT_MS: a forwarder to our sshd on a new free port.
fwd_start() {
    fwd_port=$(free_port)
    python3 "$share_repo/bench/delay_forwarder.py" "$fwd_port" "$share_sshd_port" "$1" \
        >"$share_tmp/forwarder.out" 2>>"$share_tmp/forwarder.err" &
    fwd_pid=$!
    wait_port "$fwd_port"
    ssh_cmd="ssh -F /dev/null -p $fwd_port -i $share_key -o IdentitiesOnly=yes -o BatchMode=yes -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR"
}

fwd_stop() {
    if [ -n "$fwd_pid" ]; then
        kill "$fwd_pid" 2>/dev/null || true
        wait "$fwd_pid" 2>/dev/null || true
        fwd_pid=""
    fi
}

# share_mount REMOTE_FOLDER MOUNTPOINT [SSHFS OPTIONS]: through the forwarder.
# sshfs's own defaults otherwise (its folder cache on), as a user mounts a NAS.
share_mount() {
    local remote=$1 mnt=$2 extra=${3:-}
    mkdir -p "$mnt"
    sshfs -F /dev/null -p "$fwd_port" "$share_user@127.0.0.1:$remote" "$mnt" \
        -o "IdentityFile=$share_key,IdentitiesOnly=yes,BatchMode=yes,StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,LogLevel=ERROR${extra:+,$extra}"
    share_mounts+=("$mnt")
}

# share_unmount MOUNTPOINT: lazily when a dead connection keeps it busy.
share_unmount() {
    local mnt=$1 i
    if mountpoint -q "$mnt"; then
        fusermount3 -u "$mnt" 2>/dev/null || fusermount3 -uz "$mnt" 2>/dev/null || umount -l "$mnt" 2>/dev/null || true
    fi
    for i in "${!share_mounts[@]}"; do
        [ "${share_mounts[$i]}" = "$mnt" ] && unset "share_mounts[$i]"
    done
    return 0
}

share_stop() {
    local mnt
    for mnt in "${share_mounts[@]}"; do
        mountpoint -q "$mnt" && { fusermount3 -u "$mnt" 2>/dev/null || fusermount3 -uz "$mnt" 2>/dev/null || umount -l "$mnt" 2>/dev/null || true; }
    done
    share_mounts=()
    fwd_stop
    if [ -n "$share_sshd_pid" ]; then
        kill "$share_sshd_pid" 2>/dev/null || true
        wait "$share_sshd_pid" 2>/dev/null || true
        share_sshd_pid=""
    fi
    if [ -n "$share_tmp" ]; then rm -rf "$share_tmp"; share_tmp=""; fi
}
