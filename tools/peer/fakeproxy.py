#!/usr/bin/python3
"""A scripted fake proxy for the connector's tests: SOCKS4/4a, SOCKS5 and HTTP CONNECT.

    fakeproxy.py KIND SCRIPT [USER PASSWORD]

Listens on 127.0.0.1 with an ephemeral port, prints "PORT <n>" and serves one connection.
Every request it reads is printed as "RECV <hex>"; the outcome as "DONE <word>". After a
granted tunnel it sends b"TUNNEL" at once (in the same write as the answer where the script
says so) and then echoes what arrives until the client closes.

Scripts, by kind:
  socks4: grant, refuse, badversion, close, silent, bind (two answers: bound, then connected)
  socks5: noauth, auth, authreject, noacceptable, method1, badversion, atyp3, atyp4, atyp9,
          refused, close, silent, drip (noauth with every answer byte sent on its own), bind
  http:   ok200, ok200auth, status407, garbage, huge, close, silent, drip (ok200, byte by byte)
"""

import socket
import struct
import sys
import time


DRIP = False


def send_answer(conn, data):
    """Sends an answer whole, or one byte at a time in drip mode."""
    if not DRIP:
        conn.sendall(data)
        return
    for i in range(len(data)):
        conn.sendall(data[i:i + 1])
        time.sleep(0.002)


def log(word, data=b""):
    sys.stdout.write("%s %s\n" % (word, data.hex() if isinstance(data, bytes) else data))
    sys.stdout.flush()


def recv_exact(conn, n):
    data = b""
    while len(data) < n:
        piece = conn.recv(n - len(data))
        if not piece:
            raise EOFError("closed after %d of %d bytes" % (len(data), n))
        data += piece
    return data


def recv_until_zero(conn):
    data = b""
    while True:
        byte = recv_exact(conn, 1)
        data += byte
        if byte == b"\0":
            return data


def tunnel(conn, answer):
    # The tunnel's first bytes follow the answer in the same write: the client must not eat them.
    send_answer(conn, answer + b"TUNNEL")
    log("DONE", "tunnel")
    while True:
        data = conn.recv(4096)
        if not data:
            return
        conn.sendall(data)


def silent(conn):
    log("DONE", "silent")
    conn.settimeout(30)
    try:
        while conn.recv(4096):
            pass
    except OSError:
        pass


def serve_socks4(conn, script):
    head = recv_exact(conn, 8)
    user = recv_until_zero(conn)
    request = head + user
    if head[4:8] == b"\0\0\0\1":
        request += recv_until_zero(conn)
    log("RECV", request)
    if script == "grant":
        tunnel(conn, b"\0\x5a" + head[2:4] + head[4:8])
    elif script == "bind":
        conn.sendall(b"\0\x5a\x12\x34\0\0\0\0")  # bound; address 0: the proxy's own
        time.sleep(0.02)
        tunnel(conn, b"\0\x5a\x1f\x90\x0a\x01\x02\x03")
    elif script == "refuse":
        conn.sendall(b"\0\x5b\0\0\0\0\0\0")
        log("DONE", "refused")
    elif script == "badversion":
        conn.sendall(b"\4\x5a\0\0\0\0\0\0")
        log("DONE", "badversion")
    elif script == "close":
        log("DONE", "close")
    else:
        silent(conn)


def serve_socks5(conn, script, user, password):
    head = recv_exact(conn, 2)
    methods = recv_exact(conn, head[1])
    log("RECV", head + methods)
    if script == "noacceptable":
        conn.sendall(b"\5\xff")
        return log("DONE", "noacceptable")
    if script == "method1":
        conn.sendall(b"\5\1")
        return log("DONE", "method1")
    if script == "badversion":
        conn.sendall(b"\4\0")
        return log("DONE", "badversion")
    if script == "close":
        return log("DONE", "close")
    if script == "silent":
        return silent(conn)
    if script in ("auth", "authreject"):
        conn.sendall(b"\5\2")
        version, ulen = recv_exact(conn, 2)
        got_user = recv_exact(conn, ulen)
        (plen,) = recv_exact(conn, 1)
        got_password = recv_exact(conn, plen)
        log("RECV", bytes([version, ulen]) + got_user + bytes([plen]) + got_password)
        if script == "authreject" or got_user != user or got_password != password:
            conn.sendall(b"\1\1")
            return log("DONE", "authreject")
        conn.sendall(b"\1\0")
    else:
        send_answer(conn, b"\5\0")
    head = recv_exact(conn, 4)
    if head[3] == 1:
        rest = recv_exact(conn, 6)
    elif head[3] == 3:
        (n,) = recv_exact(conn, 1)
        rest = bytes([n]) + recv_exact(conn, n + 2)
    else:
        rest = recv_exact(conn, 18)
    log("RECV", head + rest)
    if script == "refused":
        conn.sendall(b"\5\5\0\1\0\0\0\0\0\0")
        return log("DONE", "refused")
    if script == "atyp3":
        return tunnel(conn, b"\5\0\0\3\x09proxyhost\x1f\x90")
    if script == "atyp4":
        return tunnel(conn, b"\5\0\0\4" + bytes(16) + b"\x1f\x90")
    if script == "bind":
        conn.sendall(b"\5\0\0\1\x7f\0\0\2\x12\x34")
        time.sleep(0.02)
        return tunnel(conn, b"\5\0\0\1\x0a\x01\x02\x03\x1f\x90")
    if script == "atyp9":
        conn.sendall(b"\5\0\0\x09\0\0\0\0\0\0")
        return log("DONE", "atyp9")
    tunnel(conn, b"\5\0\0\1\x7f\0\0\1\x1f\x90")


def serve_http(conn, script, user, password):
    request = b""
    while not request.endswith(b"\r\n\r\n"):
        piece = conn.recv(1)
        if not piece:
            return log("DONE", "eof")
        request += piece
    log("RECV", request)
    if script in ("ok200", "drip"):
        return tunnel(conn, b"HTTP/1.1 200 Connection established\r\nVia: fake\r\n\r\n")
    if script == "ok200auth":
        import base64
        want = b"Proxy-Authorization: Basic " + base64.b64encode(user + b":" + password) + b"\r\n"
        if want not in request:
            conn.sendall(b"HTTP/1.1 407 Proxy Authentication Required\r\n\r\n")
            return log("DONE", "noauth")
        return tunnel(conn, b"HTTP/1.0 200 OK\r\n\r\n")
    if script == "status407":
        conn.sendall(b"HTTP/1.1 407 Proxy Authentication Required\r\n\r\n")
        return log("DONE", "status407")
    if script == "garbage":
        conn.sendall(b"XTTP/1.1 200 OK\r\n\r\n")
        return log("DONE", "garbage")
    if script == "huge":
        conn.sendall(b"HTTP/1.1 200 OK\r\n")
        try:
            for _ in range(2000):
                conn.sendall(b"X-Filler: " + b"a" * 40 + b"\r\n")
        except OSError:
            pass
        return log("DONE", "huge")
    if script == "close":
        return log("DONE", "close")
    silent(conn)


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    global DRIP
    kind, script = argv[1], argv[2]
    DRIP = script == "drip"
    user = argv[3].encode() if len(argv) > 3 else b""
    password = argv[4].encode() if len(argv) > 4 else b""
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    listener.settimeout(30)
    log("PORT", str(listener.getsockname()[1]))
    try:
        conn, _ = listener.accept()
    except socket.timeout:
        log("DONE", "noclient")
        return 1
    conn.settimeout(30)
    try:
        if kind == "socks4":
            serve_socks4(conn, script)
        elif kind == "socks5":
            serve_socks5(conn, script, user, password)
        elif kind == "http":
            serve_http(conn, script, user, password)
        else:
            log("DONE", "unknownkind")
    except (EOFError, OSError) as error:
        log("DONE", "error:" + str(error).replace(" ", "_"))
    finally:
        time.sleep(0.05)
        conn.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
