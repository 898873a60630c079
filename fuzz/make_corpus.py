#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into corpus/<target>/.

The seeds are small valid inputs; run the script again after changing it.
The committed corpus holds them and, next to them, the inputs that runs on
record found and kept after minimising (-merge=1, see docs/reliability.md). Stream targets take one leading
byte that chooses the read size (0: one read, n: reads of n bytes)."""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def varint(value):
    value &= (1 << 64) - 1
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def field_varint(number, value):
    return varint(number << 3) + varint(value)


def field_bytes(number, data):
    return varint(number << 3 | 2) + varint(len(data)) + data


def field_double(number, value):
    return varint(number << 3 | 1) + struct.pack('<d', value)


def native_frame(payload):
    return b'QJ' + struct.pack('<H', len(payload)) + payload


def answer(rx=None, fft=None, rssi=None, gain=None, version=None, command=None):
    out = b''
    if command is not None:
        out += field_varint(1, command)
    if rx is not None:
        out += field_bytes(2, rx)
    if fft is not None:
        out += field_bytes(3, fft)
    if rssi is not None:
        out += field_double(5, rssi)
    if version is not None:
        out += field_bytes(6, version)
    if gain is not None:
        out += field_varint(8, gain)
    return out


def qtradio_spectrum(bins, rssi=-75, rate=192000, offset=9000):
    header = bytes([0, 2, 1]) + struct.pack('>H', len(bins)) + struct.pack('>h', rssi)
    header += struct.pack('>h', -120) + struct.pack('>I', rate) + struct.pack('>h', offset)
    return header + bins


def qtradio_audio(alaw):
    return bytes([1, 2, 1]) + struct.pack('>H', len(alaw)) + alaw


def qtradio_answer(text):
    return b'4' + b'%02d' % len(text) + text


def settings_file(values, verint=8):
    names = ['NONE', 'AGC', 'ANT', 'DISP_MODE', 'FFT_SAMPLE_RATE', 'FFT_SIZE', 'FFT_TIME', 'FILTER_RX_HI',
             'FILTER_RX_LO', 'FILTER_TX_HI', 'FILTER_TX_LO', 'GAIN', 'MODE', 'PRESEL', 'PREAMP', 'RX_FREQ',
             'SAMPLE_RATE', 'SMETER_MODE', 'STEP', 'TX', 'TX_RX', 'TX_FREQ', 'TX_POWER', 'VOLUME', 'MIC',
             'WATERFALL_MAX', 'WATERFALL_MIN', 'TWO_TONE_TEST', 'TX_DELAY', 'NB_LEVEL', 'NOTCH', 'SQUELCH',
             'DISP_COLOR', 'AUDIO_COMP', 'QTRADIO_MODE', 'QTRADIO_RX']
    lines = ['[Common]']
    for band in range(13):
        lines += ['HamBand\\%d\\bandMin=%d' % (band + 1, band * 1000000),
                  'HamBand\\%d\\bandMax=%d' % (band + 1, band * 1000000 + 500000),
                  'HamBand\\%d\\bandTxLevel=100' % (band + 1)]
    lines += ['', '[Control]']
    for index, name in enumerate(names):
        lines += ['Config\\%d\\name=%s' % (index + 1, name),
                  'Config\\%d\\val=%s' % (index + 1, values.get(name, '0'))]
    lines += ['Config\\size=%d' % len(names), '', '[Version]', 'ver=1.1.0', 'verint=%d' % verint, '']
    return '\n'.join(lines).encode()


def seeds():
    tone = bytes((0xD5 + i) & 0xFF for i in range(160))
    bins = bytes(range(256))
    full = native_frame(answer(rx=tone, fft=bins, rssi=-73.9, gain=10, version=b'1.0'))
    audio_only = native_frame(answer(rx=tone))
    yield 'fuzz_orvoframes', 'whole', b'\0' + full + audio_only
    yield 'fuzz_orvoframes', 'bytewise', b'\1' + audio_only + native_frame(answer(rssi=0.5, gain=-20))
    yield 'fuzz_orvoframes', 'split7', b'\7' + native_frame(b'') + full
    yield 'fuzz_orvoframes', 'command-only', b'\0' + native_frame(answer(command=0))
    yield 'fuzz_orvoframes', 'large', b'\0' + native_frame(answer(rx=bytes(8000)))
    # The reader's limits: a complete frame above the largest payload, an
    # incomplete one holding more than the reader keeps, and a burst longer
    # than the buffer in reads of 255 bytes, which moves the tail to the front.
    yield 'fuzz_orvoframes', 'oversized', b'\0' + b'QJ' + struct.pack('<H', 9000) + bytes(9000) + audio_only
    yield 'fuzz_orvoframes', 'overflow', b'\0' + b'QJ' + struct.pack('<H', 65535) + bytes(40000)
    yield 'fuzz_orvoframes', 'burst', b'\xff' + native_frame(answer(rx=bytes(7300))) * 9

    spectrum = qtradio_spectrum(bytes(range(200)))
    sound = qtradio_audio(bytes((0x55 + i) & 0xFF for i in range(80)))
    yield 'fuzz_qtradiopackets', 'whole', b'\0' + spectrum + sound
    yield 'fuzz_qtradiopackets', 'bytewise', b'\1' + sound + spectrum
    yield 'fuzz_qtradiopackets', 'split16', b'\x10' + spectrum + spectrum + sound
    yield 'fuzz_qtradiopackets', 'empty-payloads', b'\0' + qtradio_spectrum(b'') + qtradio_audio(b'')
    yield 'fuzz_qtradiopackets', 'answers', (b'\x02' + qtradio_answer(b'Invalid Command') + spectrum
                                             + qtradio_answer(b'OK') + sound + qtradio_answer(b''))
    yield 'fuzz_qtradiopackets', 'offsets', (b'\0' + qtradio_spectrum(bytes(range(100)), offset=-9000)
                                             + qtradio_spectrum(bytes(range(64)), rate=1000, offset=32767)
                                             + qtradio_spectrum(bytes(16), rate=0, offset=4501))
    yield 'fuzz_qtradiopackets', 'bad-answer', b'\0' + qtradio_answer(b'OK') + b'4x2OK' + sound
    yield 'fuzz_qtradiopackets', 'transmit-questions', (b'\0' + qtradio_answer(b'q-server:dspserver P')
                                                        + qtradio_answer(b'q-master:slave') + sound
                                                        + qtradio_answer(b'q-cantx:N') + qtradio_answer(b'q-cantx:')
                                                        + qtradio_answer(b'q-server:Y'))

    for name, text in [('tune', b'f 14000000'), ('query', b'F'), ('transmit', b't 1'), ('receive', b'  t'),
                       ('upper', b'T 1'), ('words', b'f 7100000 extra words'), ('nul', b'F\0junk'),
                       ('no-number', b'f'), ('not-a-number', b'f 14.074MHz'), ('above-range', b'f 99999999999')]:
        yield 'fuzz_remoterequest', name, text

    # Rig control: one byte for the signal strength (0: none yet, n: n - 200
    # dBm), then the read size and the lines, as the programs send them.
    wsjtx_open = b'\\chk_vfo\n\\dump_state\nv\nf\nV VFOB\ns\nm\n'
    wsjtx_poll = b'v\ns\nf\nm\nt\n'
    wsjtx_band = (b'\\get_lock_mode\nM PKTUSB -1\nF 7074000.000000\nm\n\\get_lock_mode\nM USB 3000\n'
                  b'T 1\nt\nT 0\n')
    fldigi = b'f\nm\nf\nm\nF 14070000\nM USB 2400\nT 3\nt\nT 0\nl STRENGTH\n'
    rigctl_long = (b'\\get_freq\n\\set_freq 3573000\n\\get_mode\n\\set_mode CW 500\n\\get_level STRENGTH\n'
                   b'\\get_powerstat\n\\set_vfo VFOA\n\\get_split_vfo\n\\set_split_vfo 0 VFOA\n'
                   b'\\set_ptt 0\n\\get_ptt\n\\get_vfo\n\\quit\n')
    yield 'fuzz_rigctlprotocol', 'wsjtx-open', b'\x7f\0' + wsjtx_open + wsjtx_poll
    yield 'fuzz_rigctlprotocol', 'wsjtx-band', b'\x7f\x05' + wsjtx_poll + wsjtx_band + wsjtx_poll
    yield 'fuzz_rigctlprotocol', 'fldigi', b'\x91\x01' + fldigi
    yield 'fuzz_rigctlprotocol', 'rigctl-long', b'\0\0' + rigctl_long
    yield 'fuzz_rigctlprotocol', 'modes', (b'\x7f\x03M AM 6000\nm\nM FM-D 0\nm\nM PKTAM -1\nm\nM CWR 200\nm\n'
                                           b'M lsb 1800\nm\nM DSB 5000\nm\nM PKTFM 12000\nm\nM XYZ 1\n')
    yield 'fuzz_rigctlprotocol', 'bad-arguments', (b'\x7f\0F\nF abc\nF -1\nF 1e9\nF nan\nT 9\nV VFOB\nS 1 VFOB\n'
                                                   b'l\nl RFPOWER\nM USB -2\nx\n\\set_rit 10\n')
    yield 'fuzz_rigctlprotocol', 'telnet', b'\0\x04f\r\n  m  \r\n\r\n\n\tF\t7100000\r\nq\r\nf\r\n'
    yield 'fuzz_rigctlprotocol', 'one-shot', b'\x7f\0f'
    # Once overflowed the upper filter edge (width added to the lower edge).
    yield 'fuzz_rigctlprotocol', 'widest-width', b'\x7f\0M USB 2147483647\nm\nM PKTLSB 2147483647\nm\n'
    yield 'fuzz_rigctlprotocol', 'long-line', b'\0\x40f\n' + b'F ' + b'1' * 1030 + b'\nf\n'

    yield 'fuzz_serverdirectory', 'two-rows', (b'A~DL1ABC~Berlin~40m~Home-made~Dipole~x~192.0.2.7~8008\n'
                                               b'B~G4XYZ~~20m~~Yagi~~2001:db8::1~8000\r\n')
    yield 'fuzz_serverdirectory', 'short-rows', b'X\n~\nA~B~C\n\n'

    yield 'fuzz_settingsrestore', 'saved', settings_file({'RX_FREQ': '14074000', 'MODE': '1', 'VOLUME': '40'})
    yield 'fuzz_settingsrestore', 'out-of-range', settings_file({'AGC': '9', 'PREAMP': '-40', 'STEP': 'abc'})
    yield 'fuzz_settingsrestore', 'old-version', settings_file({'RX_FREQ': '3600000'}, verint=7)
    yield 'fuzz_settingsrestore', 'newer-version', settings_file({'RX_FREQ': '3600000'}, verint=99)


def main():
    for target, name, data in seeds():
        directory = os.path.join(HERE, 'corpus', target)
        os.makedirs(directory, exist_ok=True)
        with open(os.path.join(directory, name), 'wb') as out:
            out.write(data)


if __name__ == '__main__':
    main()
