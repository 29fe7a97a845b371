#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into fuzz/corpus/<target>/.

The seeds follow the input layout that the targets read (fuzz/harness.h and
fuzz/scripted_device.h): the target's own selector bytes, the run header, the
send plan and the answer records. Each protocol gets the answers of a run that
succeeds, runs that fail at each stage of the protocol (the file check, the
way into the boot loader, the start, the data, the end ...), failed sends and
every placement of the boot device, so that the replay exercises every road.

A seed of an upgrade routine is named "<outcome>.<what it does>": the outcome
its run must reach, as the target's Outcomes table names it. The replay
(fuzz/replay_main.cpp) fails when a seed reaches another outcome or when an
outcome of the target has no seed. Run this again after changing the layout;
the fuzzer adds its own inputs only in build-fuzz.
"""
import os
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")

# Boot placements (BootShow in fuzz/harness.h).
ALREADY_BOOT, AFTER_COMMAND, NEVER, STALE, STALE_AND_NEW, TAKES_DEVICE_PATH = range(6)


def fail():
    return bytes([0x00])


def explicit(data, count=0):
    data = bytes(data)
    return bytes([0x01 | count << 2, len(data)]) + data


def patched(kind, patches, count=0):
    out = bytes([kind | count << 2, len(patches)])
    for i, v in patches.items():
        out += bytes([i, v])
    return out


def zeros(patches=None, count=0):
    return patched(3, patches or {}, count)


def echo(patches=None, count=0):
    return patched(2, patches or {}, count)


def sends(failing=()):
    out = bytes([len(failing)])
    for index, short in failing:
        out += struct.pack("<H", index | (0x8000 if short else 0))
    return out


def world(boot=AFTER_COMMAND, dev_id=0x12345678, failing=(), answers=b""):
    return bytes([boot]) + struct.pack("<I", dev_id) + sends(failing) + answers


def routine(data_len=100, short=False, too_long=False, ranged=False, seed=7, delay=5, **kw):
    flags = (1 if short else 0) | (2 if too_long else 0) | (4 if ranged else 0)
    return bytes([flags]) + struct.pack("<H", data_len) + bytes([seed, delay]) + world(**kw)


def write(target, seeds):
    folder = os.path.join(CORPUS, target)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def ota_seeds(prefix=b"", tag="", handshake=False, end_ok=None, end_bad=None, end_cut=None, end_judged=True,
              short_file=True, echo_outcome="end", packets=2):
    """Seeds of the OTA family: entry (with the BA FF handshake for some), start, packets, end.

    Sends of a run (data_len 100: `packets` packets): the enter-boot command,
    the handshake (if any), the start frame, the packets, the end frame.
    end_cut: the family's accepting end answer as its first bytes only.
    """
    end_ok = end_ok or zeros({4: 0x55})
    end_cut = end_cut or [0, 0, 0, 0, 0x55]
    end_bad = end_bad or zeros({4: 0x54})
    hs = zeros({0: 0xAB, 1: 0xFF}) if handshake else b""
    start = zeros()
    start_send = 2 if handshake else 1
    first_packet, second_packet, end_send = start_send + 1, start_send + 2, start_send + packets + 1
    refused_end = "end" if end_judged else "success"
    s = {}

    def add(outcome, what, data):
        s[f"{outcome}.{tag}{what}"] = prefix + data

    add("success", "plain", routine(answers=hs + start + end_ok))
    add("success", "ranged_boot_mode", routine(ranged=True, boot=ALREADY_BOOT, answers=start + end_ok))
    add("success", "stale_and_new_boot", routine(boot=STALE_AND_NEW, answers=hs + start + end_ok))
    add("success", "boot_takes_device_path", routine(boot=TAKES_DEVICE_PATH, answers=hs + start + end_ok))
    add("success", "empty_data", routine(data_len=0, answers=hs + start + end_ok))
    add("success", "answers_cut_short", routine(answers=hs + explicit([0] * 3, count=1) +
                                                explicit(end_cut, count=2) +
                                                explicit([0xAB, 0, 0, 0, 0x55] + [0] * 200, count=3)))
    add("success", "start_late_answer", routine(answers=hs + fail() * 9 + start + end_ok))
    add(refused_end, "end_refused", routine(answers=hs + start + end_bad))
    add(refused_end, "end_missing", routine(answers=hs + start + fail()))
    add("end", "end_send_fails", routine(failing=[(end_send, False)], answers=hs + start + end_ok))
    add("start", "start_never_answered", routine(answers=hs + fail() * 10))
    add("start", "start_send_fails", routine(failing=[(start_send + i, False) for i in range(3)],
                                             answers=hs + fail() * 7))
    add("handshake" if handshake else "start", "no_answers", routine())
    add("enter_boot", "boot_never_shows", routine(boot=NEVER, answers=hs + start + end_ok))
    add("enter_boot", "only_stale_boot", routine(boot=STALE, answers=hs + start + end_ok))
    add("enter_boot", "command_send_fails", routine(failing=[(0, False)], answers=hs + start + end_ok))
    add("data", "packet_send_fails", routine(failing=[(second_packet, False)], answers=hs + start + end_ok))
    add("data", "packet_send_short", routine(failing=[(first_packet, True)], answers=hs + start + end_ok))
    if short_file:
        add("file_too_short", "firmware", routine(short=True, data_len=1000, answers=hs + start + end_ok))
    add("handshake" if handshake else echo_outcome, "echo_everything", routine(answers=echo() * 30))
    if handshake:
        add("handshake", "refused", routine(answers=zeros({0: 0xAB, 1: 0x00}) * 10 + start + end_ok))
        add("success", "handshake_late", routine(answers=fail() * 9 + hs + start + end_ok))
        add("handshake", "stale_and_new_boot_silent", routine(boot=STALE_AND_NEW, answers=fail() * 10))
    return s


def dual_path_seeds(waits_for_normal):
    """USB path (selector 0): the OTA seeds with files up to 0x25800 bytes.
    RF path (selector 1): status F7 until the boot loader shows, then the
    transfer on the device itself and, for some, status until normal firmware.
    RF sends (boot at the first status): F7, start, two packets, end, F7 ..."""
    s = {}
    for k, v in ota_seeds(bytes([0]), tag="usb_").items():
        s[k] = v
    s["file_too_long.usb"] = bytes([0]) + routine(too_long=True, answers=zeros() + zeros({4: 0x55}))
    boot = zeros({7: 1, 8: 1})
    normal = zeros({7: 0, 8: 0})
    tail = normal if waits_for_normal else b""
    ok = zeros() + zeros({4: 0x55})
    rf = bytes([1])
    s["success.rf"] = rf + routine(answers=boot + ok + tail)
    s["success.rf_after_polls"] = rf + routine(dev_id=0xFFFFFFFF, answers=fail() + zeros({7: 1}) * 3 + boot + ok +
                                               zeros({7: 1, 8: 1}) * 2 + tail)
    s["success.rf_boot_mode"] = rf + routine(boot=ALREADY_BOOT, answers=boot + ok + tail)
    s["enter_boot.rf_never_boots"] = rf + routine(answers=zeros({7: 1, 8: 0}) * 11)
    s["start.rf_never_answered"] = rf + routine(answers=boot + fail() * 10)
    s["end.rf_refused"] = rf + routine(answers=boot + zeros() + zeros({4: 0x00}) + tail)
    s["return.rf_never_normal" if waits_for_normal else "success.rf_no_wait_for_normal"] = \
        rf + routine(answers=boot + ok + boot * 10)
    s["file_too_short.rf"] = rf + routine(short=True, data_len=60000, answers=boot + ok + tail)
    s["data.rf_packet_send_fails"] = rf + routine(failing=[(2, False)], answers=boot + ok + tail)
    return s


def main():
    # Protocol families.
    write("kpx", ota_seeds(end_ok=zeros({0: 0xAB, 4: 0x55}), end_bad=zeros({0: 0xBA, 4: 0x55}),
                           end_cut=[0xAB, 0, 0, 0, 0x55]))
    write("kpx24", ota_seeds(end_judged=False, echo_outcome="success"))
    mouse = {}
    for sel, name in ((0, "mouse"), (1, "dangle1k"), (2, "pan108")):
        mouse.update(ota_seeds(bytes([sel]), tag=name + "_", handshake=True))
    write("mouse", mouse)
    pan = ota_seeds(handshake=True, packets=4)  # 100 bytes padded to 256
    pan["success.padded_data"] = routine(data_len=1000, answers=zeros({0: 0xAB, 1: 0xFF}) + zeros() + zeros({4: 0x55}))
    write("pan101", pan)
    yc = ota_seeds(end_ok=zeros({0: 0xBA, 2: 0x55}), end_bad=zeros({0: 0xBA, 2: 0x54}), end_cut=[0xBA, 0, 0x55])
    yc["end.wrong_head"] = routine(answers=zeros() + zeros({0: 0xAB, 2: 0x55}))
    yc["mismatch.burn_file"] = routine(answers=zeros() + zeros({0: 0xBA, 2: 0xA5}))
    write("yc3123", yc)
    write("nordic_dangle", ota_seeds(short_file=False))

    # YC3016A sends (one block): the enter-boot command, open 01, header 02,
    # 64 packets, check 03, close 04; every step frame is read after.
    ok = zeros({0: 0x01})
    bad = zeros({0: 0x02})
    yc3016a = {
        "success.one_block": routine(data_len=100, answers=ok * 4),
        "success.two_blocks": routine(data_len=4097, answers=ok * 6),
        "success.empty": routine(data_len=0, answers=ok * 2),
        "success.late_confirmations": routine(data_len=100, answers=(bad * 4 + ok) * 4),
        "success.boot_mode": routine(boot=ALREADY_BOOT, answers=ok * 4),
        "success.stale_and_new_boot": routine(boot=STALE_AND_NEW, answers=ok * 4),
        "success.boot_takes_device_path": routine(boot=TAKES_DEVICE_PATH, answers=ok * 4),
        "open.refused": routine(answers=bad * 5 + ok * 5),
        "open.no_answers": routine(),
        "header.refused": routine(answers=ok + bad * 5 + ok * 5),
        "header.echo_everything": routine(answers=echo() * 20),
        "header.second_block_refused": routine(data_len=4097, answers=ok * 3 + bad * 5 + ok * 5),
        "check.refused": routine(answers=ok * 2 + fail() * 5 + ok * 5),
        "close.refused": routine(answers=ok * 3 + bad * 5),
        "data.packet_send_fails": routine(failing=[(5, False)], answers=ok * 6),
        "enter_boot.boot_never_shows": routine(boot=NEVER, answers=ok * 4),
        "enter_boot.only_stale_boot": routine(boot=STALE, answers=ok * 4),
        "file_too_short.firmware": routine(short=True, data_len=5000, answers=ok * 4),
        "file_too_long.over_256_blocks": routine(too_long=True, answers=ok * 4),
    }
    write("yc3016a", yc3016a)

    write("mouse8k", dual_path_seeds(True))
    write("dangle4k", dual_path_seeds(True))
    write("keyboard8k", dual_path_seeds(False))

    # BK100 sends: the enter-boot command, boot start 01, download 02, the
    # packets (two for 100 bytes), length check 83 (read after), closing 7F.
    lc_ok = zeros({1: 0x01})
    write("bk100", {
        "success.plain": routine(answers=lc_ok),
        "success.empty": routine(data_len=0, answers=lc_ok),
        "success.boot_mode": routine(boot=ALREADY_BOOT, ranged=True, answers=lc_ok),
        "success.stale_and_new_boot": routine(boot=STALE_AND_NEW, answers=lc_ok),
        "success.boot_takes_device_path": routine(boot=TAKES_DEVICE_PATH, answers=lc_ok),
        "success.echo": routine(answers=echo({1: 1})),
        "success.closing_send_fails": routine(failing=[(6, False)], answers=lc_ok),
        "length_check.refused": routine(answers=zeros({1: 0x02})),
        "length_check.missing": routine(answers=fail()),
        "boot_start.send_fails": routine(failing=[(1, False)], answers=lc_ok),
        "download.send_short": routine(failing=[(2, True)], answers=lc_ok),
        "data.packet_send_fails": routine(failing=[(4, False)], answers=lc_ok),
        "enter_boot.boot_never_shows": routine(boot=NEVER, answers=lc_ok),
        "enter_boot.only_stale_boot": routine(boot=STALE, answers=lc_ok),
        "file_too_short.firmware": routine(short=True, data_len=30000, answers=lc_ok),
    })

    write("flash", {
        "success.plain": routine(answers=zeros({0: 0xB2, 1: 0x01})),
        "success.no_answer": routine(answers=fail()),
        "success.empty": routine(data_len=0, answers=zeros({0: 0xB2, 1: 0x01})),
        "success.spent_script": routine(),
        "success.long_image": routine(data_len=3000, ranged=True, answers=zeros({0: 0xB2, 1: 0x01})),
        "start.refused": routine(answers=zeros({0: 0xB2, 1: 0x00})),
        "start.wrong_head": routine(answers=echo()),
        "start.send_fails": routine(failing=[(0, False)]),
        "data.packet_send_fails": routine(failing=[(2, False)], answers=zeros({0: 0xB2, 1: 0x01})),
    })

    # In-place sends: the enter-boot command, probes (read after), start, packets, end.
    inplace = {}
    for sel, name, offset, end_repeated in ((0, "mled", True, True), (1, "nordic_keyboard", False, False),
                                            (2, "oled", True, False), (3, "touch_screen", True, False)):
        probe_ok = echo({1: 0x01})
        end_ok = zeros({1: 0x55})
        p = bytes([sel])

        def add(outcome, what, data):
            inplace[f"{outcome}.{name}_{what}"] = p + data

        add("success", "plain", routine(answers=probe_ok + end_ok))
        add("success", "late_probe", routine(answers=fail() * 2 + zeros({0: 0x11}) * 2 + probe_ok + end_ok))
        add("success", "empty", routine(data_len=0, answers=probe_ok + end_ok))
        add("enter_boot", "probe_not_boot", routine(answers=echo({1: 0x00}) + probe_ok + end_ok))
        add("enter_boot", "probe_never", routine(answers=fail() * 5))
        add("enter_boot", "command_send_fails", routine(failing=[(0, False)], answers=probe_ok + end_ok))
        add("start", "start_send_fails", routine(failing=[(2, False)], answers=probe_ok + end_ok))
        add("data", "packet_send_fails", routine(failing=[(3, False)], answers=probe_ok + end_ok))
        add("end", "end_refused", routine(answers=probe_ok + zeros({1: 0x54}) * 5))
        add("success" if end_repeated else "end", "end_late", routine(answers=probe_ok + fail() * 4 + end_ok))
        if offset:
            add("file_too_short", "firmware", routine(short=True, data_len=100, answers=probe_ok + end_ok))
    write("inplace", inplace)

    # Device queries: the device's own method, the query list, then the world.
    vq = {}
    for own in range(23):
        vq[f"own_{own:02d}_echo"] = bytes([own, 0]) + world(answers=echo({1: 0x05, 2: 0x01}))
        vq[f"own_{own:02d}_no_answer"] = bytes([own, 0]) + world()
    vq["all_parts_echoed"] = bytes([7, 4, 8, 14, 4, 18]) + world(answers=echo({1: 1}) * 6)
    vq["rf_dongle"] = bytes([9, 2, 10, 8]) + world(answers=echo() + zeros({3: 0x12}))
    vq["oled_flash"] = bytes([0, 2, 15, 3]) + world(answers=echo() + echo({1: 2, 3: 4}))
    vq["wrong_echo"] = bytes([7, 1, 12]) + world(answers=zeros({0: 0x80, 1: 5}) * 2)
    vq["send_fails"] = bytes([7, 3, 8, 14, 4]) + world(failing=[(0, False), (2, True)], answers=echo() * 4)
    vq["short_answers"] = bytes([16, 1, 21]) + world(answers=explicit([1, 2], count=2) + explicit([], count=1))
    write("version_query", vq)

    pq = {}
    for m in range(23):
        pq[f"method_{m:02d}"] = bytes([m]) + world(answers=echo({1: 0x11, 2: 0x22, 3: 0x33, 4: 1, 5: 0}))
        pq[f"method_{m:02d}_no_answer"] = bytes([m]) + world()
    pq["yc3123_echoed"] = bytes([16]) + world(answers=zeros({0: 0xFA, 1: 1, 5: 1}))
    pq["yc3123_not_echoed"] = bytes([16]) + world(answers=zeros({0: 0xFB, 1: 1}))
    pq["boot_device"] = bytes([5]) + world(boot=ALREADY_BOOT, answers=echo())
    pq["send_fails"] = bytes([20]) + world(failing=[(0, False)], answers=echo())
    write("pair_query", pq)

    bq = {}
    for m in (0, 5, 16, 19, 20, 21, 22):
        bq[f"method_{m:02d}"] = bytes([m]) + world(answers=explicit(list(range(0x20, 0x60))))
        bq[f"method_{m:02d}_no_answer"] = bytes([m]) + world()
    bq["latin1_model"] = bytes([21]) + world(answers=explicit([0xFF] * 64))
    bq["send_fails"] = bytes([16]) + world(failing=[(0, True)], answers=echo())
    write("boot_id_query", bq)

    write("device_id", {
        "first_try": world(answers=zeros({1: 0x78, 2: 0x56, 3: 0x34, 4: 0x12})),
        "boot_id": world(answers=zeros({1: 0xFF, 2: 0xFF, 3: 0xFF, 4: 0xFF})),
        "late": world(answers=fail() + zeros() * 2 + zeros({1: 1})),
        "never": world(answers=zeros() * 4),
        "no_answers": world(),
        "sends_fail": world(failing=[(0, False), (1, True), (2, False)], answers=zeros({1: 1})),
        "already_boot": world(boot=ALREADY_BOOT, answers=zeros({2: 1})),
        "count_odd": world(answers=explicit([0, 1, 2, 3, 4], count=3)),
    })

    # Texts.
    dev = '{"vid": "3151", "pid": "4026", "usage": "1", "usage_page": "FF00", "interface_number": 2, "dongle_common": true, "method": "MOUSE8K"}'
    sc = {
        "empty_lists.json": '{"support": [], "boot": [], "vender": []}',
        "array_form.json": '[[], [], []]',
        "array_too_short.json": '[[], []]',
        "full.json": '{"support": [' + dev + '], "boot": [["3151", "4025", "1", "ff00", -1, null, "MOUSE8K"]], "vender": [{"usage": "2", "usage_page": "FF01", "interface_number": 3}]}',
        "unknown_keys.json": '{"note": {"a": [1, 2]}, "support": [{"x": 1, "vid": "+1A", "pid": "0x3151", "usage": "", "usage_page": "10000", "interface_number": 0, "method": "KPX"}], "boot": [], "vender": [["1", "2", 0]]}',
        "duplicate_key.json": '{"support": [], "support": [], "boot": [], "vender": []}',
        "missing_key.json": '{"support": [], "boot": []}',
        "null_list.json": '{"support": null, "boot": [], "vender": []}',
        "fraction.json": '{"support": [{"vid": "1", "pid": "2", "usage": "3", "usage_page": "4", "interface_number": 1.5, "method": "KPX"}], "boot": [], "vender": []}',
        "big_number.json": '{"support": [{"vid": "1", "pid": "2", "usage": "3", "usage_page": "4", "interface_number": 2147483648, "method": "KPX"}], "boot": [], "vender": []}',
        "trailing.json": '{"support": [], "boot": [], "vender": []} x',
        "empty.json": '',
        "bom.json": '\ufeff{"support": [], "boot": [], "vender": []}',
        "deep.json": '{"note": ' + '[' * 200 + ']' * 200 + ', "support": [], "boot": [], "vender": []}',
        "escapes.json": '{"support": [{"vid": "\\u0033151", "pid": "4\\u00302\\u0036", "usage": "1", "usage_page": "ff00", "interface_number": 0, "method": "MOUSE\\u0038K"}], "boot": [], "vender": []}',
    }
    write("support_config", {k: v.encode("utf-8") for k, v in sc.items()})

    ft = {
        "decode_comma": bytes([0]) + b"0A, 1B, FF, ",
        "decode_crlf": bytes([0]) + b"0a\r\n1b\r\nff\r\n",
        "decode_lf_only": bytes([0]) + b"0A\n1B\nFF\n0C\n",
        "decode_tail": bytes([0]) + b"0A, 1B",
        "decode_bom": bytes([0]) + "\ufeff0A, 1B, ".encode(),
        "decode_plus": bytes([0]) + b"+F, -1, 0x, 1 , ",
        "decode_multibyte": bytes([0]) + "0A中, 1B".encode(),
        "well_formed": bytes([1, 0]) + bytes(range(0, 256, 7)) * 2,
        "well_formed_bom": bytes([1, 1]) + bytes([0x0A, 0x11, 0xFF, 0x36]),
        "cut_zero": bytes([2, 16]) + b"0",
        "cut_plus": bytes([2, 200]) + b"+1f",
        "cut_past_end": bytes([2, 8]) + b"10",
        "cut_max": bytes([2, 0]) + b"FFFFFFFF",
        "cut_too_large": bytes([2, 0]) + b"100000000",
        "cut_leading_zeros": bytes([2, 64]) + b"0000000000000010",
        "cut_empty": bytes([2, 5]),
        "cut_prefix": bytes([2, 5]) + b"0x10",
        "cut_sign": bytes([2, 5]) + b"-1",
        "dat_ascii": bytes([3]) + b"01, 02, 03, ",
        "dat_utf8": bytes([3]) + "01, 中文".encode(),
        "dat_invalid_utf8": bytes([3]) + b"01, \xff\xfe",
        "dat_surrogate": bytes([3]) + b"\xed\xa0\x80",
        "dat_overlong": bytes([3]) + b"\xc0\xaf01, ",
        "info_yc3123": bytes([4, 0]) + struct.pack("<H", 0x4000) + b"MODEL-YC3123" + struct.pack("<I", 12345),
        "info_yc3123_short": bytes([4, 0]) + struct.pack("<H", 0x4000) + b"MODEL-YC3123",
        "info_pan101": bytes([4, 1]) + struct.pack("<H", 0x2000) + b"PAN101\x00\x80\xff\x01\x02\x03",
        "info_pan101_short": bytes([4, 1]) + struct.pack("<H", 0x2000) + b"PAN101",
        "info_pan108": bytes([4, 2]) + struct.pack("<H", 0xC0B0) + b"PAN108-MODEL",
        "info_other": bytes([4, 3]) + struct.pack("<H", 0x100) + b"x" * 64,
    }
    write("firmware_text", ft)


if __name__ == "__main__":
    main()
