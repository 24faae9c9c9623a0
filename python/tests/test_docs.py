"""The docstrings' examples and the README's Python examples run as written."""

import doctest
import os
import pathlib
import re

import pytest

import zuresample
import zuresample.files

README = pathlib.Path(__file__).resolve().parents[2] / "README.md"


@pytest.mark.parametrize("module", [zuresample, zuresample.files], ids=lambda m: m.__name__)
def test_docstring_examples(module):
    failures, tried = doctest.testmod(module, optionflags=doctest.ELLIPSIS)
    assert tried > 0 and failures == 0


def _readme_python_blocks():
    text = README.read_text()
    section = text[text.index("\n## Python\n"):]
    section = section[:section.index("\n## ", 1)]
    return re.findall(r"```python\n(.*?)```", section, flags=re.S)


def test_readme_examples_run(tmp_path, monkeypatch):
    blocks = _readme_python_blocks()
    assert blocks
    monkeypatch.chdir(tmp_path)
    scope = {"__name__": "__main__"}
    for block in blocks:
        exec(compile(block, str(README), "exec"), scope)
