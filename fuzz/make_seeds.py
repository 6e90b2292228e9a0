#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into corpus/<target>/seed-*.

Each target decodes its input its own way (see the comment at the top of its
source); the encoders here follow those decoders. Regression inputs found by
fuzzing live beside the seeds under other names and are not touched.
Usage: python3 fuzz/make_seeds.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def u8(v):
    return struct.pack('<B', v & 0xff)


def u16(v):
    return struct.pack('<H', v & 0xffff)


def u32(v):
    return struct.pack('<I', v & 0xffffffff)


def u64(v):
    return struct.pack('<Q', v & 0xffffffffffffffff)


def short(b):
    return u8(len(b)) + b


def utf16(text):
    return text.encode('utf-16-le')


def write(target, seeds):
    folder = os.path.join(HERE, 'corpus', target)
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        if name.startswith('seed-'):
            os.remove(os.path.join(folder, name))
    for name, data in seeds.items():
        with open(os.path.join(folder, 'seed-' + name), 'wb') as f:
            f.write(data)


# ---- parcel_reads: items written, then a read program ------------------------
# Item kinds and read operations, in the order of ParcelReads.cpp's enums.
(INT32, UINT32, INT64, UINT64, FLOAT, DOUBLE, BOOL, CSTRING, STRING16, BINDER, TOKEN, BYTES,
 INPLACE, FD) = range(14)
(R_POS, R_INT32, R_UINT32, R_INT64, R_UINT64, R_FLOAT, R_DOUBLE, R_BOOL, R_BYTES, R_INPLACE,
 R_CSTRING, R_STRING16, R_BINDER, R_TOKEN, R_FD) = range(15)


def typed(items, program=b''):
    return u8(len(items)) + b''.join(items) + program


def plain(data, program=b''):
    return u8(0x80) + u16(len(data)) + data + program


def pos(p):
    return u8(R_POS) + u16(p)


def token_bytes(descriptor):
    units = utf16(descriptor)
    body = u32(1 << 30) + u32(len(descriptor)) + units + b'\0\0'
    return body + b'\0' * (-len(body) % 4)


SERVICE = 'olvane.IFMRadioService'
CLIENT = 'olvane.IFMRadioClient'

every_read = b''.join(pos(0) + u8(op) + (u16(8) if op in (R_BYTES, R_INPLACE) else b'') +
                      (u8(0) if op == R_TOKEN else b'') for op in range(1, 15))
parcel_seeds = {
    'every-kind': typed([
        u8(INT32) + u32(0x80000000), u8(UINT32) + u32(7), u8(INT64) + u64(-2),
        u8(UINT64) + u64(1 << 63), u8(FLOAT) + u32(0x7fc00001), u8(DOUBLE) + u64(0x3ff0000000000000),
        u8(BOOL) + u8(1), u8(CSTRING) + short(b'BAYERN 1'), u8(STRING16) + short(utf16('text')),
        u8(BINDER) + u8(0), u8(BINDER) + u8(2), u8(TOKEN) + u8(0), u8(BYTES) + short(b'\x01\x02\x03'),
        u8(INPLACE) + short(b'abcde'), u8(FD),
    ], every_read),
    'service-request': typed([u8(TOKEN) + u8(0), u8(INT32) + u32(98100)],
                             pos(0) + u8(R_TOKEN) + u8(0) + u8(R_INT32) + u8(R_INT32)),
    'client-raw-data': typed([u8(TOKEN) + u8(1), u8(INT32) + u32(8), u8(BYTES) + short(bytes(range(8)))],
                             pos(0) + u8(R_TOKEN) + u8(1) + u8(R_INT32) + u8(R_BYTES) + u16(8)),
    'odd-token': typed([u8(TOKEN) + u8(3) + short(utf16('x.Other'))], pos(0) + u8(R_TOKEN) + u8(2)),
    'objects-shifted': typed([u8(BINDER) + u8(1), u8(FD), u8(BINDER) + u8(0)],
                             b''.join(pos(p) + u8(R_BINDER) + pos(p) + u8(R_FD) for p in range(0, 26))),
    'plain-token': plain(token_bytes(SERVICE) + u32(13), every_read),
    'plain-cstring-unpadded': plain(b'PS NAME\0', pos(0) + u8(R_CSTRING) + u8(R_INT32)),
    'plain-cstring-unterminated': plain(b'no zero here', pos(0) + u8(R_CSTRING) + pos(3) + u8(R_CSTRING)),
    'plain-string16-lengths': plain(u32(0x7fffffff) + u32(-1) + u32(2) + utf16('ab') + b'\0\0',
                                    pos(0) + u8(R_STRING16) + pos(4) + u8(R_STRING16) + pos(8) +
                                    u8(R_STRING16)),
    'plain-past-end': plain(b'\x01\x02\x03\x04\x05\x06',
                            pos(3) + u8(R_INT32) + u8(R_INT64) + u8(R_BYTES) + u16(4) + u8(R_INPLACE) +
                            u16(0xffff) + pos(0xffff) + u8(R_DOUBLE)),
    'plain-binder-marker': plain(b'bndr\0\0\0\0llun\0\0\0\0', pos(0) + u8(R_BINDER) + u8(R_BINDER) +
                                 pos(0) + u8(R_FD)),
    'empty': plain(b'', every_read),
}

# ---- client_stub: code, flags, token, body ---------------------------------
C_NOTIFY, C_INFO, C_RAW, C_OTHER, C_PING, C_INTERFACE, C_DUMP = 1, 2, 3, 4, 5, 6, 7
T_CLIENT, T_SERVICE, T_NONE = 0, 1, 2
B_INT, B_CSTRING, B_RAW, B_STRING16, B_BINDER, B_FD, B_UNPADDED = range(7)


def client(code, token, *body, flags=1):
    return u8(code) + u8(flags) + u8(token) + b''.join(body)


def i32(v):
    return u8(B_INT) + u32(v)


client_seeds = {
    'notify': client(C_NOTIFY, T_CLIENT, i32(11), i32(0), i32(0), i32(98100)),
    'notify-short': client(C_NOTIFY, T_CLIENT, i32(3)),
    'info': client(C_INFO, T_CLIENT, u8(B_CSTRING) + short(b'Radio text'), i32(10)),
    'info-other-length': client(C_INFO, T_CLIENT, u8(B_CSTRING) + short(b'abc'), i32(-5)),
    'info-unterminated': client(C_INFO, T_CLIENT, u8(B_UNPADDED) + short(b'no zero')),
    'info-unpadded': client(C_INFO, T_CLIENT, u8(B_UNPADDED) + short(b'ab\0')),
    'raw-group': client(C_RAW, T_CLIENT, i32(8), u8(B_RAW) + short(bytes([0x34, 0x12, 0x78, 0x56, 0xbc,
                                                                          0x9a, 0xf0, 0xde]))),
    'raw-empty-packet': client(C_RAW, T_CLIENT, i32(1), u8(B_RAW) + short(b'\0')),
    'raw-100': client(C_RAW, T_CLIENT, i32(100), u8(B_RAW) + short(bytes(range(100)))),
    'raw-64': client(C_RAW, T_CLIENT, i32(64), u8(B_RAW) + short(bytes(range(64)))),
    'raw-0': client(C_RAW, T_CLIENT, i32(0)),
    'raw-negative': client(C_RAW, T_CLIENT, i32(-1), u8(B_RAW) + short(bytes(8))),
    'raw-short': client(C_RAW, T_CLIENT, i32(8), u8(B_UNPADDED) + short(b'\1\2\3\4\5')),
    'raw-unpadded': client(C_RAW, T_CLIENT, i32(5), u8(B_UNPADDED) + short(b'\1\2\3\4\5')),
    'raw-over-binder': client(C_RAW, T_CLIENT, i32(16), u8(B_BINDER) + u8(0), u8(B_FD)),
    'wrong-token-notify': client(C_NOTIFY, T_SERVICE, i32(1), i32(0), i32(0), i32(0)),
    'wrong-token-info': client(C_INFO, T_NONE, u8(B_CSTRING) + short(b'x'), i32(1)),
    'wrong-token-raw': client(C_RAW, 3, short(utf16('olvane.IFMRadioClienT')), i32(8),
                              u8(B_RAW) + short(bytes(8))),
    'code-4': client(C_OTHER, T_CLIENT, i32(1)),
    'code-0': client(0, T_CLIENT),
    'ping': client(C_PING, T_NONE),
    'interface': client(C_INTERFACE, T_NONE),
    'dump': client(C_DUMP, T_NONE, u8(B_FD), i32(1), u8(B_STRING16) + short(utf16('-a'))),
}

# ---- service_stub: setup, then steps (transactions and faults) --------------
CODES = dict(powerOn=1, powerOff=2, setClient=3, open=4, close=5, getBand=6, setBand=7,
             getAudioMode=8, setAudioMode=9, isMute=10, setMute=11, getFreq=12, setFreq=13, seek=14,
             stopSeek=15, getVolume=16, setVolume=17, getRssi=18, setRssiThreshold=19,
             setEmphasis=20, openTx=21, enableRds=22, disableRds=23, setAntenna=24,
             setOutputMode=25, setRdsCallback=26)
VALID, WRONG, NONE = 2, 0, 1
REQUESTS = dict(QUERYCAP=0, G_TUNER=1, S_TUNER=2, G_FREQUENCY=3, S_FREQUENCY=4, S_CTRL=5,
                S_HW_FREQ_SEEK=6)
ERRORS = dict(EINVAL=0, EIO=1, EBUSY=2, ENODATA=3, EAGAIN=4, EINTR=5, ENOTTY=6, ENODEV=7)


def call(name, *args, token=VALID):
    return u8(0) + u8(CODES[name]) + u8(token) + u8(len(args)) + b''.join(u32(a) for a in args)


def set_client(which, token=VALID):  # 0 null, 1 another binder, 2 an int32, 3 the harness's
    return u8(0) + u8(3) + u8(token) + u8(which) + (u32(0x1234) if which == 2 else b'')


def platform_call(which, extra=b''):  # 0 ping, 1 interface, 2 dump, 3 code 27, 4 any code
    return u8(0) + u8(210 + which) + extra


def fail_request(request, error, until_cleared=False):
    return u8(1) + u8(0x80 * until_cleared) + u8(ERRORS[error]) + u8(REQUESTS[request])


def fail_open(error, until_cleared=False):
    return u8(1) + u8(1 + 0x80 * until_cleared) + u8(ERRORS[error])


def mark_blocks(groups, mask, flags):
    return u8(1) + u8(2) + u8(0) + u8(groups) + u8(mask) + u8(flags)


def mark_random(probability, flags, seed):
    return u8(1) + u8(3) + u8(0) + u8(probability) + u8(flags) + u32(seed)


def inject(data):
    return u8(1) + u8(4) + u8(0) + u16(len(data)) + data


def step_rds(groups):
    return u8(1) + u8(5) + u8(0) + u8(groups)


def clear_faults():
    return u8(1) + u8(6) + u8(0)


def session(*steps, setup=0):
    return u8(setup) + b''.join(steps)


OPEN = (call('powerOn'), call('open'))
RECORD = bytes([0x34, 0x12, 0x00, 0x78, 0x56, 0x01, 0xbc, 0x9a, 0x02, 0xf0, 0xde, 0x03])
service_seeds = {
    'typical-use': session(*OPEN, call('setFreq', 98100), call('getFreq'), call('enableRds'),
                           step_rds(4), call('seek', 0, 1), call('seek', 0, 0), call('disableRds'),
                           call('close')),
    'rds-running': session(*OPEN, call('setFreq', 98100), call('enableRds'), step_rds(6),
                           mark_blocks(3, 0x4, 0x80), step_rds(3), mark_random(40, 0x40, 7), step_rds(4),
                           inject(RECORD * 2 + b'\1\2'), call('setFreq', 88100), step_rds(2),
                           setup=2),
    'settings': session(*OPEN, call('setMute', 0), call('setMute', 1), call('setAntenna', 1),
                        call('setAntenna', 7), call('setOutputMode', 1), call('setOutputMode', 0),
                        call('setRdsCallback', 1), call('setRdsCallback', 0), call('getFreq')),
    'placeholders': session(*(call(n, 5) for n in ('getBand', 'setBand', 'getAudioMode', 'setAudioMode',
                                                   'isMute', 'stopSeek', 'getVolume', 'setVolume',
                                                   'getRssi', 'setRssiThreshold', 'setEmphasis'))),
    'wrong-order': session(call('open'), call('setFreq', 98100), call('seek', 0, 1), call('enableRds'),
                           call('powerOff'), call('close'), call('close'), call('powerOn'),
                           call('powerOn'), call('open'), call('open'), call('openTx')),
    'transmit': session(call('openTx'), call('setFreq', 107900), call('getFreq'), call('open'),
                        call('openTx'), call('close'), call('openTx'), call('powerOn')),
    'frequency-edges': session(*OPEN, call('setFreq', 87500), call('setFreq', 108000),
                               call('setFreq', 87499), call('setFreq', 108001), call('setFreq', 0xffffffff),
                               call('getFreq'), setup=1),
    'seek-faults': session(*OPEN, fail_request('S_HW_FREQ_SEEK', 'EAGAIN'), call('seek', 0, 1),
                           fail_request('G_FREQUENCY', 'EIO'), call('seek', 0, 1), call('seek', 9, 0),
                           call('enableRds'), call('seek', 0, 1)),
    'open-faults': session(fail_open('EBUSY'), call('powerOn'), fail_request('QUERYCAP', 'EIO'),
                           call('powerOn'), fail_request('G_TUNER', 'EINVAL'), call('powerOn'),
                           fail_request('S_TUNER', 'EINVAL'), call('powerOn'), call('open'),
                           fail_open('ENODEV'), call('openTx')),
    'request-faults': session(*OPEN, fail_request('S_FREQUENCY', 'EINVAL', True), call('setFreq', 98100),
                              fail_request('S_CTRL', 'EIO'), call('setMute', 0), call('setAntenna', 1),
                              fail_request('G_TUNER', 'EBUSY'), call('enableRds'), clear_faults(),
                              call('setFreq', 98100)),
    'not-a-tuner': session(call('powerOn'), call('openTx'), call('open'), setup=0x1c),
    'rds-then-power-off': session(*OPEN, call('enableRds'), call('disableRds'), call('powerOff'),
                                  call('open'), call('enableRds'), call('close')),
    'clients': session(set_client(0), *OPEN, set_client(1), call('getFreq'), set_client(2),
                       call('setFreq', 98100), set_client(3), call('getFreq'), set_client(0, token=WRONG)),
    'tokens': session(call('powerOn', token=WRONG), call('powerOn', token=NONE), call('open', token=WRONG),
                      *OPEN, call('close', token=NONE)),
    'platform-codes': session(platform_call(0), platform_call(1), platform_call(2, u8(1) + u8(1)),
                              platform_call(2, u8(0) + u8(0)), platform_call(3),
                              platform_call(4, u32(0x7fffffff)), u8(0) + u8(0) + u8(VALID) + u8(0)),
}

# ---- rds_reads: reads of any length -----------------------------------------


def reads(*packets):
    return b''.join(u16(len(p)) + p for p in packets)


def record(a, b, c, d, flags=(0, 1, 2, 3)):
    out = b''
    for block, flag in zip((a, b, c, d), flags):
        out += struct.pack('<HB', block, flag)
    return out


rds_seeds = {
    'one-group': reads(RECORD),
    'two-groups': reads(record(1, 2, 3, 4) + record(5, 6, 7, 8)),
    'thirty-bytes': reads(record(1, 2, 3, 4) + record(5, 6, 7, 8) + b'\1\2\3\4\5\6'),
    'eleven-bytes': reads(RECORD[:11]),
    'error-bits': reads(record(1, 2, 3, 4, (0, 1, 0x80, 3)) + record(1, 2, 3, 4, (0, 1, 0x83, 3)) +
                        record(9, 9, 9, 9, (0x40, 0x41, 0x42, 0x43)) + record(7, 7, 7, 7, (0xc0, 1, 2, 3))),
    'block-numbers-ignored': reads(record(0xffff, 0, 0xffff, 0, (7, 6, 5, 4))),
    'full-read': reads(b''.join(record(i, i + 1, i + 2, i + 3) for i in range(28))),
    'longer-than-read': reads(b''.join(record(i, i, i, i) for i in range(30)) + b'\0' * 4),
    'empty-and-short': reads(b'', b'\0', RECORD, b'\x80' * 12),
    'nothing-carried-over': reads(RECORD[:6], RECORD[6:], RECORD + RECORD[:7], RECORD[7:] + RECORD),
    # A driver that leaves the block numbers 0, or marks blocks only as corrected.
    'unnumbered-zero': reads(record(1, 2, 3, 4, (0, 0, 0, 0)) + record(5, 6, 7, 8, (0, 0, 0, 0)) + b'\0' * 7),
    'unnumbered-corrected': reads(record(1, 2, 3, 4, (0x40,) * 4) + record(5, 6, 7, 8, (0x40, 0x40, 0xc0, 0x40)),
                                  record(9, 9, 9, 9, (0,) * 4)[:9]),
}

# ---- transport_frames: peers, then steps (frames, hang-ups, reads) -----------
K_CALL, K_REPLY, K_RELEASE = 0, 2, 3
TOKEN_SERVICE, TOKEN_CLIENT, TOKEN_NONE = 2, 0, 1


def item_int(v):
    return u8(0) + u32(v)


def item_bytes(b):
    return u8(1) + short(b)


def item_receiver(handle):
    return u8(2 | 0 << 2) + u8(handle)


def item_fd():
    return u8(2 | 1 << 2)


def item_sender(handle):  # handle 1..4
    return u8(2 | 2 << 2) + u8(handle - 1)


def frame(peer, kind=K_CALL, code=None, oneway=False, token=TOKEN_SERVICE, items=(), target=None,
          breaks=b'', cut=0, fd_source=0):
    # fd_source: 0, 1 the ends of a live pipe, 2 a reader-less pipe, 3 a full one.
    out = u8(peer << 2 | (fd_source & 1) | (fd_source & 2) << 6)
    out += u8(kind | (0x10 if oneway else 0))
    out += u8(1) if target is None else u8(0) + u8(target)
    if kind == K_RELEASE:
        out += u8(code - 1)
    elif kind == K_CALL:
        out += code
    out += u8(token) + u8(len(items)) + b''.join(items)
    out += breaks if breaks else u8(0)
    return out + u8(cut)


def op(peer, which):  # 2 hang up, 3 read
    return u8(peer << 2 | which)


def code(n):
    return u8(n)


PING, INTERFACE, DUMP = u8(216), u8(217), u8(218)


def peers(count, *steps):
    return u8(count - 1) + b''.join(steps)


def svc(peer, n, *args, oneway=False):
    return frame(peer, code=code(n), items=[item_int(a) for a in args], oneway=oneway)


transport_seeds = {
    'ping': peers(1, frame(0, code=PING, token=TOKEN_NONE), op(0, 3)),
    'interface': peers(1, frame(0, code=INTERFACE, token=TOKEN_NONE), op(0, 3)),
    'dump': peers(1, frame(0, code=DUMP, token=TOKEN_NONE, items=[item_fd(), item_int(0)]), op(0, 3)),
    'dump-readerless': peers(1, frame(0, code=DUMP, token=TOKEN_NONE, items=[item_fd(), item_int(0)],
                                      fd_source=2), op(0, 3)),
    'dump-full-then-calls': peers(9, frame(0, code=DUMP, token=TOKEN_NONE, oneway=True,
                                           items=[item_fd(), item_int(0)], fd_source=3),
                                  *[frame(p, code=DUMP, token=TOKEN_NONE, items=[item_fd()] * 7,
                                          fd_source=3) for p in range(1, 9)],
                                  svc(0, 1), op(0, 3)),
    'session': peers(1, svc(0, 1), svc(0, 4), svc(0, 13, 98100), op(0, 3), svc(0, 12), svc(0, 22),
                     svc(0, 14, 0, 1), op(0, 3), svc(0, 23), svc(0, 5), op(0, 3)),
    'client-then-hang-up': peers(1, frame(0, code=code(3), items=[item_sender(1)]), svc(0, 1), svc(0, 4),
                                 svc(0, 22), op(0, 3), svc(0, 12), op(0, 2), svc(0, 1)),
    'service-as-its-client': peers(1, frame(0, code=code(3), items=[item_receiver(0)]), svc(0, 1),
                                   svc(0, 15)),
    'two-peers-two-clients': peers(2, frame(0, code=code(3), items=[item_sender(1)]),
                                   frame(1, code=code(3), items=[item_sender(2)]), svc(0, 1), op(1, 2),
                                   svc(0, 4), op(0, 3), svc(1, 22), op(0, 2)),
    'oneway-calls': peers(1, *(svc(0, n, oneway=True) for n in (1, 4, 13, 12, 22, 23, 5))),
    'release-never-sent': peers(1, frame(0, kind=K_RELEASE, code=1, token=TOKEN_NONE, target=0), svc(0, 1)),
    'reply-to-nothing': peers(1, frame(0, kind=K_REPLY, token=TOKEN_NONE), svc(0, 1)),
    'unknown-target': peers(1, frame(0, code=code(1), target=7)),
    'bad-version': peers(1, frame(0, code=PING, breaks=u8(0x01) + u16(2))),
    'bad-kind': peers(1, frame(0, code=PING, breaks=u8(0x02) + u16(9))),
    'bad-flags': peers(1, frame(0, code=PING, breaks=u8(0x04) + u32(2))),
    'oneway-with-id': peers(1, frame(0, code=PING, oneway=True, breaks=u8(0x08) + u32(5))),
    'sizes-apart': peers(1, frame(0, code=code(13), items=[item_int(98100)], breaks=u8(0x10) + u8(4))),
    'objects-counted-wrong': peers(1, frame(0, code=code(3), items=[item_sender(1)], breaks=u8(0x20) + u8(3))),
    'object-outside': peers(1, frame(0, code=code(3), items=[item_sender(1)],
                                     breaks=u8(0x40) + u8(0) + u16(0xfff0) + u8(1) + u8(1))),
    'fd-without-object': peers(1, frame(0, code=PING, breaks=u8(0x80) + u8(1))),
    'object-without-fd': peers(1, frame(0, code=DUMP, token=TOKEN_NONE, items=[item_fd(), item_int(0)],
                                        breaks=u8(0x80) + u8(0))),
    'too-many-fds': peers(1, frame(0, code=PING, breaks=u8(0x80) + u8(17))),
    'cut-short': peers(1, frame(0, code=code(13), items=[item_int(98100)], cut=0x80 | 3)),
    'bytes-added': peers(1, frame(0, code=code(13), items=[item_int(98100)], cut=0x40 | 5) + bytes(5)),
    'short-header': peers(1, frame(0, code=PING, token=TOKEN_NONE, cut=0x80 | 0x7f)),
    'wrong-token': peers(1, frame(0, code=code(1), token=TOKEN_CLIENT), frame(0, code=code(1), token=TOKEN_NONE)),
}


# ---- properties_text, station_file: the text itself ---------------------------
properties_seeds = {
    'lines': b'# settings\n\nfm.rx.seek.rssi = 25\r\nother=yes\nlast=no newline',
    'bad-line': b'first=1\nno equals\n',
    'nul': b'a=b\nc=d\x00e\n',
    'long-value': b'k=' + b'v' * 100 + b'\n',
}

station_seeds = {
    'stations': b'# MHz*1000 strength PI PTY PS RadioText\n88900 40 C201 10 "POP 88.9" "Hits all day"\n'
                b'93300 25 -\n101800 60 C203 3 "SAY \\"HI\\"" "back\\\\slash # not a comment"\n',
    'too-close': b'88000 40 C201 1 "A" ""\n88050 40 C202 1 "B" ""\n',
    'controls': b'98\x1b[2J 40 -\n',
    'nul': b'88900 40 -\n\x00\n',
}


def main():
    write('parcel_reads', parcel_seeds)
    write('client_stub', client_seeds)
    write('service_stub', service_seeds)
    write('rds_reads', rds_seeds)
    write('transport_frames', transport_seeds)
    write('properties_text', properties_seeds)
    write('station_file', station_seeds)


if __name__ == '__main__':
    main()
