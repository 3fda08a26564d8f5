#!/usr/bin/python3
"""Drives one session message by message, as a client that is not psql may: plain statements, a first
statement carrying a long comment, fast-path function calls (which run no statement), and reads its
server process's peak memory from /proc (the server on this machine).

usage: backend.py STEP...   (the connection from the PG* environment, as libpq reads it)

Steps, each printing one line:
  sql:TEXT                  a statement: "ok FIRST-VALUE" or "error MESSAGE"
  padded:MB:TEXT            the statement with a comment of MB megabytes after it
  call:OID:ARG,...          a fast-path call of the function OID; ARG is i:NUMBER (int4), f:NUMBER
                            (float8) or t:TEXT (text); its text result: "ok TEXT", "ok N bytes" past 100 bytes, or
                            "error MESSAGE"
  peak                      the server process's peak resident memory (VmHWM), whole MB
"""
import ctypes
import mmap
import struct
import sys

libpq = ctypes.CDLL("libpq.so.5")
libpq.PQconnectdb.restype = ctypes.c_void_p
libpq.PQconnectdb.argtypes = [ctypes.c_char_p]
libpq.PQstatus.argtypes = [ctypes.c_void_p]
libpq.PQerrorMessage.restype = ctypes.c_char_p
libpq.PQerrorMessage.argtypes = [ctypes.c_void_p]
libpq.PQbackendPID.argtypes = [ctypes.c_void_p]
libpq.PQexec.restype = ctypes.c_void_p
libpq.PQexec.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
libpq.PQresultStatus.argtypes = [ctypes.c_void_p]
libpq.PQresultErrorMessage.restype = ctypes.c_char_p
libpq.PQresultErrorMessage.argtypes = [ctypes.c_void_p]
libpq.PQntuples.argtypes = [ctypes.c_void_p]
libpq.PQgetvalue.restype = ctypes.c_char_p
libpq.PQgetvalue.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
libpq.PQclear.argtypes = [ctypes.c_void_p]
libpq.PQfinish.argtypes = [ctypes.c_void_p]

CONNECTION_OK = 0
PGRES_TUPLES_OK = 2
PGRES_COMMAND_OK = 1
# The largest text result a call may bring back; mapped, not touched, until the answer comes.
RESULT_SPACE = 1 << 30


class ArgValue(ctypes.Union):
    _fields_ = [("ptr", ctypes.c_void_p), ("integer", ctypes.c_int)]


class PQArgBlock(ctypes.Structure):
    _fields_ = [("len", ctypes.c_int), ("isint", ctypes.c_int), ("u", ArgValue)]


libpq.PQfn.restype = ctypes.c_void_p
libpq.PQfn.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                       ctypes.c_int, ctypes.POINTER(PQArgBlock), ctypes.c_int]


def first_line(message):
    text = message.decode("utf-8", "replace").strip()
    return text.splitlines()[0] if text else ""


def outcome(result):
    status = libpq.PQresultStatus(result)
    if status == PGRES_TUPLES_OK:
        value = libpq.PQgetvalue(result, 0, 0).decode() if libpq.PQntuples(result) else ""
        said = f"ok {value}".rstrip()
    elif status == PGRES_COMMAND_OK:
        said = "ok"
    else:
        said = "error " + first_line(libpq.PQresultErrorMessage(result))
    libpq.PQclear(result)
    return said


def statement(conn, text):
    return outcome(libpq.PQexec(conn, text))


def call(conn, spec):
    oid, _, arg_text = spec.partition(":")
    args = arg_text.split(",") if arg_text else []
    blocks = (PQArgBlock * max(len(args), 1))()
    keep = []
    for block, arg in zip(blocks, args):
        kind, _, value = arg.partition(":")
        if kind == "i":
            block.len, block.isint, block.u.integer = 4, 1, int(value)
            continue
        # Sent in the binary form: a text's bytes, a float8 in network order.
        raw = struct.pack("!d", float(value)) if kind == "f" else value.encode()
        data = ctypes.create_string_buffer(raw, len(raw))
        keep.append(data)
        block.len, block.isint, block.u.ptr = len(raw), 0, ctypes.addressof(data)
    space = mmap.mmap(-1, RESULT_SPACE)
    buffer = (ctypes.c_char * RESULT_SPACE).from_buffer(space)
    length = ctypes.c_int(0)
    said = outcome(libpq.PQfn(conn, int(oid), buffer, ctypes.byref(length), 0, blocks, len(args)))
    if said == "ok":
        said = f"ok {length.value} bytes" if length.value > 100 else "ok " + buffer[: length.value].decode()
    del buffer
    space.close()
    return said


def peak(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return str(int(line.split()[1]) // 1024)
    return "unknown"


def main():
    conn = libpq.PQconnectdb(b"")
    if libpq.PQstatus(conn) != CONNECTION_OK:
        print("cannot connect: " + first_line(libpq.PQerrorMessage(conn)))
        return 1
    pid = libpq.PQbackendPID(conn)
    for step in sys.argv[1:]:
        kind, _, rest = step.partition(":")
        if kind == "sql":
            print(statement(conn, rest.encode()))
        elif kind == "padded":
            megabytes, _, text = rest.partition(":")
            print(statement(conn, text.encode() + b" /*" + b"x" * (int(megabytes) << 20) + b"*/"))
        elif kind == "call":
            print(call(conn, rest))
        elif kind == "peak":
            print(peak(pid))
        else:
            raise SystemExit(f"unknown step {step}")
        sys.stdout.flush()
    libpq.PQfinish(conn)
    return 0


if __name__ == "__main__":
    sys.exit(main())
