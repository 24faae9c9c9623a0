import os
from typing import Any, Iterable, List, Optional, Union

from . import Quality

PathLike = Union[str, os.PathLike]

class FileReport:
    path: str
    output: Optional[str]
    in_rate: int
    out_rate: int
    channels: int
    frames_in: int
    frames_out: int
    format: str
    subtype: str
    peak: float
    clipped: int
    error: Optional[str]
    def __init__(self, path: str, output: Optional[str], in_rate: int = ..., out_rate: int = ..., channels: int = ...,
                 frames_in: int = ..., frames_out: int = ..., format: str = ..., subtype: str = ...,
                 peak: float = ..., clipped: int = ..., error: Optional[str] = ...) -> None: ...
    @property
    def ok(self) -> bool: ...

def convert_file(path: PathLike, output: PathLike, rate: int, quality: Quality = ...,
                 subtype: Optional[str] = ...) -> FileReport: ...
def convert(paths: Iterable[PathLike], out_dir: PathLike, rate: int, quality: Quality = ...,
            subtype: Optional[str] = ..., client: Any = ..., workers: Optional[int] = ...) -> List[FileReport]: ...
