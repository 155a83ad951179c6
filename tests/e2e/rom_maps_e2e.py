#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Each character ROM's map end to end: Debian's unmodified LCDd, hd44780 driver on the ethlcd
connection with the CharMap LCDd has for the ROM, drives dotrel-lcd --headless --http --rom ROM.
A client of our own sends every letter that LCDd's map places exactly, as the ISO 8859-1 bytes
lcdproc clients send, and the web view's /screen.txt, read through Dotrel's map of the ROM, gives
back the letters sent. For a ROM LCDd has no map for, CharMap=none hands each byte to the module
as its code: the client sends the codes of the ROM's letters, and /screen.txt must read as them.

usage: rom_maps_e2e.py DOTREL_LCD LCDD_CONF ROM
"""
import sys
import time

from lcdproc_e2e import Client, Failure, Run, free_port, server_screen

# ROM: (LCDd's CharMap, the text the client sends, as ISO 8859-1, and the text it shows where
# that differs). The first three send each character LCDd 0.5.9's map puts at a code whose
# glyph is that very character; the others the codes of every letter the ROM has.
MAPS = {
    'A02': ('hd44780_euro',
        '!"#$%&\'()*+,-./0123456789:;<=>?@ABCDEFGH'
        'IJKLMNOPQRSTUVWXYZ[]^_`abcdefghijklmnopq'
        'rstuvwxyz|~¡¢£¤¥¦§©ª«®°±²³µ¶·¹º»¼½¾¿ÀÁÂÃ'
        'ÄÅÆÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖ×ÙÚÛÜÝÞßàáâãäåæçèéêëì'
        'íîïðñòóôõö÷øùúûüýþÿ'),
    'ks0073': ('ea_ks0073',
        '!"#%&\'()*+,-./0123456789:;<=>?ABCDEFGHIJ'
        'KLMNOPQRSTUVWXYZ[]_abcdefghijklmnopqrstu'
        'vwxyz¡¢£¥¦§¨ª°±²³´µ¶·¸¹¼½¿ÁÄÅÆÇÈÉÊÑÓÔÖØÚ'
        'ÜÝßàáäåæçèéêìíñòóôöøùúûüý'),
    'sed1278f-0b': ('sed1278f_0b',
        "!#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHI"
        'JKLMNOPQRSTUVWXYZ[]^_`abcdefghijklmnopqr'
        'stuvwxyz|~¡¢¥§¨©«®¯°´µ¶·»¼½¿ÃÄÅÆÇÉÑÕÖ×ØÜ'
        'àáâãäåæçèéêëìíîïñòóôõö÷øùúûü'),
    'st7066u-0b': ('none',
        'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn'
        'opqrstuvwxyz\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8a\x8b\x8c\x8d\x8e\x8f\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9a\x9b'
        '\x9c\x9d\x9e\xa0¡¢£¨ª«¬\xad®¯ÔÕÖ×ØÙÚÛÜÝÞßàáâãäåæçèéêëìí'
        'îïðñòóôøú',
        'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn'
        'opqrstuvwxyzÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜñ'
        'ÑªºáíóúƒÃãÕõØøΓΔΘΛΞΠΣΥΦΨΩαβγδεζηθικλμνξπ'
        'ρστυχψω𝐑𝐅'),
    'winstar-cyrillic': ('none',
        'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn'
        'opqrstuvwxyz\x80\x81\x82\x83\x84\x85\x86\x88\x89\x8a\x8b\x8c\x8d\x8e\x8f\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9a\x9b\x9c'
        '\x9d\x9e\x9f\xa0¡¢£¤¥¦§¨©ª«¬\xad®¯°±²³´µ¶·¸¹º»¼½¾¿ÀÁÂÃÄ'
        'ÅÆÇÎàáâãäåæì',
        'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn'
        'opqrstuvwxyzÐÑÒÓÔÕÖΦÙÚÛÜÝÞßàáâãäåæçèéêëì'
        'íîïБГЁЖЗИЙЛПУФЧШЪЫЭЮЯбвгёжзийклмнптчшъыь'
        'эюяƒДЦЩдфцщĳ'),
}

COLUMNS, ROWS = 20, 4


def screen_text(run):
    return run.fetch("/screen.txt").decode("utf-8").split("\n")[:ROWS]


def main():
    app, conf, rom = sys.argv[1:4]
    charmap, sent, *differs = MAPS[rom]
    shown = differs[0] if differs else sent
    if len(sent) != len(shown):
        raise SystemExit("the table of %s is not one letter a byte" % rom)
    run = Run(app, conf, headless=True, http=True)
    ok = False
    try:
        run.start_app(None, "--rom", rom)
        port = str(free_port())
        run.start_lcdd(run.conf_with(charmap), port)
        run.wait_for("LCDd's server screen on " + rom, 20, server_screen)
        client = Client(port)
        client.send("screen_set s -heartbeat off")
        for row in range(ROWS):
            client.send("widget_add s r%d string" % row)
        page = COLUMNS * ROWS
        for first in range(0, len(sent), page):
            lines = [(sent[i:i + COLUMNS], shown[i:i + COLUMNS])
                     for i in range(first, min(first + page, len(sent)), COLUMNS)]
            lines += [("", "")] * (ROWS - len(lines))
            for row, (text, _) in enumerate(lines):
                client.send("widget_set s r%d 1 %d {%s}" % (row, row + 1, text))
            want = [expected for _, expected in lines]
            deadline = time.monotonic() + 10
            while (got := screen_text(run)) != want:
                if time.monotonic() > deadline:
                    raise Failure("through %s on %s /screen.txt reads\n  %r\nnot\n  %r"
                                  % (charmap, rom, got, want))
                time.sleep(0.1)
        print("ok: %d letters through LCDd's %s read back from %s" % (len(sent), charmap, rom))
        client.close()
        ok = True
    except Failure as failure:
        print(f"FAIL: {failure}")
    finally:
        run.cleanup(keep=not ok)
    print("PASS" if ok else "FAIL")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
