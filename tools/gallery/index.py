#!/usr/bin/env python3
"""Writes the gallery's index page from the steps.tsv of each screen size's folder: one row per
picture, with the test, the scenario, the step's line number and text, and the picture."""
import html
import sys
from pathlib import Path


def main():
    out = Path(sys.argv[1])
    sizes = sys.argv[2:]
    parts = ['<!doctype html><meta charset="utf-8"><title>gallery</title>',
             '<style>body{font-family:sans-serif}td{vertical-align:top;padding:4px}'
             'img{max-width:800px;border:1px solid #888}code{white-space:pre-wrap}</style>',
             '<h1>Screenshot gallery</h1><ul>']
    for size in sizes:
        parts.append(f'<li><a href="#s{html.escape(size)}">{html.escape(size)}</a></li>')
    parts.append('</ul>')
    for size in sizes:
        parts.append(f'<h2 id="s{html.escape(size)}">{html.escape(size)}</h2>')
        parts.append('<table><tr><th>test</th><th>scenario</th><th>line</th><th>step</th><th>picture</th></tr>')
        steps = out / size / 'steps.tsv'
        rows = steps.read_text(encoding='utf-8', errors='replace').splitlines() if steps.exists() else []
        for row in rows:
            fields = row.split('\t')
            if len(fields) < 6:
                continue
            test, scenario, line, text, event, picture = fields[:6]
            link = html.escape(f'{size}/{picture}')
            parts.append(
                f'<tr><td>{html.escape(test)}</td><td>{html.escape(scenario)}</td><td>{html.escape(line)}</td>'
                f'<td><code>{html.escape(text)}</code><br><small>{html.escape(event)}</small></td>'
                f'<td><a href="{link}"><img loading="lazy" src="{link}"></a></td></tr>')
        if not rows:
            parts.append('<tr><td colspan="5">no pictures</td></tr>')
        parts.append('</table>')
    (out / 'index.html').write_text('\n'.join(parts) + '\n', encoding='utf-8')


if __name__ == '__main__':
    main()
