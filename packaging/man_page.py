#!/usr/bin/env python3
"""Turns a program's manual source (packaging/man/NAME.md) into a man page.

The source is a small plain-text form, so that the pages read well in the repository too:
  # NAME(SECTION) -- one-line summary
  ## HEADING              a section
  --option ARGUMENT       an item: an unindented line followed by its description,
      text                indented by four spaces
    example               a literal line in a paragraph, indented by two
  plain text              paragraphs, separated by blank lines
In the SYNOPSIS section each literal line that starts with the program's name begins a form
of the command; the literal lines after it continue that form, and the reader's man wraps
it with the continuation indented under the first argument.

Writes OUTPUT and OUTPUT.gz, the page as installed.
Usage: man_page.py SOURCE OUTPUT VERSION DATE
"""
import gzip
import re
import sys


def escape(text):
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + text if text.startswith((".", "'")) else text


def term(line):
    # The options in bold, what they take in italics.
    words = [("\\fB" if word.startswith(("-", "/")) else "\\fI") + escape(word) + "\\fR"
             for word in line.split()]
    return " ".join(words)


def synopsis(lines, name):
    # One .SY/.YS block per form of the command, its arguments on one input line: a line
    # ending in "..." would end a sentence and get a wider space after it.
    forms = []
    for line in lines:
        words = line.split()
        if words and words[0] == name:
            forms.append([])
            words = words[1:]
        elif not forms:
            raise ValueError(f"the synopsis must start with '{name}'")
        forms[-1] += words
    out = []
    for words in forms:
        out += [".SY " + escape(name)] + ([escape(" ".join(words))] if words else []) + [".YS"]
    return out


def convert(lines, version, date):
    header = re.fullmatch(r"# (\S+)\((\d)\) -- (.+)", lines[0])
    if not header:
        raise ValueError("the first line must be '# NAME(SECTION) -- summary'")
    name, section, summary = header.groups()
    out = [f'.TH {name.upper()} {section} {date} "Varnholt utilities {version}" "Varnholt utilities"',
           ".SH NAME", f"{escape(name)} \\- {escape(summary)}"]
    literal = False
    section_name = ""
    forms = []
    for number, line in enumerate(lines[1:], start=2):
        next_line = lines[number] if number < len(lines) else ""
        is_literal = line.startswith("  ") and not line.startswith("    ")
        if literal and not is_literal:
            out.append(".fi\n.RE")
            literal = False
        if forms and not is_literal:
            out += synopsis(forms, name)
            forms = []
        if line.startswith("## "):
            section_name = line[3:].strip()
            out.append(".SH " + escape(section_name))
        elif is_literal and section_name == "SYNOPSIS":
            forms.append(line)
        elif not line.strip():
            out.append(".PP")
        elif not line.startswith(" ") and next_line.startswith("    "):
            out.append(".TP\n" + term(line.strip()))
        elif line.startswith("    "):
            out.append(escape(line.strip()))
        elif is_literal:
            if not literal:
                out.append(".RS\n.nf")
                literal = True
            out.append(escape(line[2:]))
        else:
            out.append(escape(line))
    if literal:
        out.append(".fi\n.RE")
    out += synopsis(forms, name)
    # A paragraph mark straight after a heading or before an item only adds space.
    text = "\n".join(out) + "\n"
    return re.sub(r"\.PP\n(?=\.(SH|TP|PP)\b)", "", text)


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__.strip().splitlines()[-1])
    source, output, version, date = sys.argv[1:]
    with open(source, encoding="utf-8") as f:
        lines = f.read().splitlines()
    try:
        page = convert(lines, version, date)
    except ValueError as error:
        sys.exit(f"{source}: {error}")
    with open(output, "w", encoding="utf-8") as f:
        f.write(page)
    # No name and no time in the header, so that every build of one source makes the same file.
    with open(output + ".gz", "wb") as raw, gzip.GzipFile("", "wb", 9, raw, mtime=0) as f:
        f.write(page.encode("utf-8"))


if __name__ == "__main__":
    main()
