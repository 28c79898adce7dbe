#!/usr/bin/env python3
"""Fails when the viewer binary holds what the viewer must not contain.

Usage: check_symbols.py PICVANEV
libjpeg's compression entry points must not be among the binary's undefined
dynamic symbols, and none of our writers, the Targa reader, the pipeline,
the editors or the batch engine may be linked in. The viewer's own load
path must be there, so a stripped or empty binary cannot pass.
"""
import re
import subprocess
import sys

# Every libjpeg entry point that only an encoder calls.
LIBJPEG_COMPRESSION = re.compile(
    r"^jpeg_(CreateCompress|destroy_compress|abort_compress|start_compress|write_scanlines"
    r"|write_raw_data|finish_compress|set_defaults|set_quality|set_linear_quality"
    r"|quality_scaling|set_colorspace|default_colorspace|simple_progression|add_quant_table"
    r"|suppress_tables|write_marker|write_m_header|write_m_byte|write_tables|write_coefficients"
    r"|copy_critical_parameters|stdio_dest|mem_dest)(@|$)")
# Any other libjpeg name that speaks of compression but not decompression.
COMPRESS_WORD = re.compile(r"(?<!de)compress", re.IGNORECASE)

# Our functions and classes the viewer lacks, as nm -C spells them.
FORBIDDEN = [
    "save2jpg", "save2bmp", "save2gif", "save_picture", "load_picture",
    "jselwgif", "jselwtarga", "jselrtarga", "jselrdib",
    "view_save", "view_pipecontroller", "JpegCompressor", "c_ui_method_selection",
    "Resize", "adjust_picture_colors",
    "compress_files", "compress_one", "sshow_getone",
]
OURS = re.compile(r"\bpv::(?:[\w:]*::)?(" + "|".join(FORBIDDEN) + r")\b")
# What the viewer cannot show pictures without.
REQUIRED = ["pv::make_DIB(", "pv::view_gif(", "pv::complete_loaded_picture("]


def nm(*arguments):
    result = subprocess.run(["nm", *arguments], capture_output=True, text=True, check=True)
    return result.stdout.splitlines()


def problems(binary):
    found = []
    for line in nm("-D", "--undefined-only", binary):
        name = line.split()[-1]
        if not name.startswith("jpeg_"):
            continue
        if LIBJPEG_COMPRESSION.match(name) or COMPRESS_WORD.search(name):
            found.append(f"libjpeg compression entry point referenced: {name}")
    symbols = nm("-C", binary)
    for line in symbols:
        match = OURS.search(line)
        if match:
            found.append(f"linked in: {line.split(' ', 2)[-1]}")
    text = "\n".join(symbols)
    for name in REQUIRED:
        if name not in text:
            found.append(f"missing from the viewer: {name.rstrip('(')}")
    return found


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    found = problems(sys.argv[1])
    for problem in found:
        print(problem)
    if found:
        sys.exit(1)
    print("picvanev holds no JPEG compression, writer, Targa reader, pipeline, editor or batch code")


if __name__ == "__main__":
    main()
