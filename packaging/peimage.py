"""The tables of a Windows PE image that the packager and the Windows checks
read, through pefile (Debian's python3-pefile): exports, imports, the
DllCharacteristics flags, base relocations, sections, image base, link time
stamp and version resource. Names are decoded as text; addresses of
sections are relative to the image base, as in the file.

    image = peimage.PeImage("vximppng.dll")
    image.exports   # [("initModule", 1), ...], in ordinal order
"""
import collections

import pefile

# start and end are relative virtual addresses, end excluded.
Section = collections.namedtuple("Section", "name start end writable executable shared")

# The DllCharacteristics flags in bit order, without their common prefix.
_FLAG_PREFIX = "IMAGE_DLLCHARACTERISTICS_"
_DLL_FLAGS = [(name[len(_FLAG_PREFIX):], value) for name, value in pefile.dll_characteristics
              if name.startswith(_FLAG_PREFIX)]


class PeImageError(Exception):
    """A file that is not a PE image pefile can read."""


def _text(name):
    return name.decode("ascii", "backslashreplace")


def _section_name(pe, data, name):
    """A section's name; "/N" (a name longer than 8 bytes, as GNU ld writes
    .eh_frame) is looked up at offset N of the COFF string table, which
    follows the symbols' 18-byte records."""
    header = pe.FILE_HEADER
    if not (name[:1] == b"/" and name[1:].isdigit() and header.PointerToSymbolTable):
        return _text(name)
    start = header.PointerToSymbolTable + 18 * header.NumberOfSymbols + int(name[1:])
    end = data.find(b"\0", start)
    return _text(data[start:end]) if 0 <= start < end else _text(name)


class PeImage:
    def __init__(self, path):
        self.path = path
        try:
            with open(path, "rb") as f:
                data = f.read()
            pe = pefile.PE(data=data)
        except (OSError, pefile.PEFormatError) as error:
            raise PeImageError("%s: %s" % (path, error)) from None
        self.image_base = pe.OPTIONAL_HEADER.ImageBase
        self.time_stamp = pe.FILE_HEADER.TimeDateStamp
        self.dll_flags = [name for name, value in _DLL_FLAGS
                          if pe.OPTIONAL_HEADER.DllCharacteristics & value]
        self.relocations = bool(pe.has_relocs() and not pe.FILE_HEADER.IMAGE_FILE_RELOCS_STRIPPED)
        self.exports = self._exports(pe)
        self.imports = self._imports(pe)
        self.sections = [self._section(pe, data, s) for s in pe.sections]
        self._read_version(pe)

    @staticmethod
    def _exports(pe):
        """(name, ordinal) for every export, name None for one by ordinal only."""
        if not hasattr(pe, "DIRECTORY_ENTRY_EXPORT"):
            return None
        return sorted(((_text(s.name) if s.name else None, s.ordinal)
                       for s in pe.DIRECTORY_ENTRY_EXPORT.symbols), key=lambda e: e[1])

    @staticmethod
    def _imports(pe):
        """(dll, function) in the file's order; "#N" for a function imported by ordinal."""
        found = []
        for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
            for function in entry.imports:
                name = _text(function.name) if function.name else "#%d" % function.ordinal
                found.append((_text(entry.dll), name))
        return found

    @staticmethod
    def _section(pe, data, section):
        size = section.Misc_VirtualSize or section.SizeOfRawData
        executable = section.IMAGE_SCN_MEM_EXECUTE or section.IMAGE_SCN_CNT_CODE
        return Section(_section_name(pe, data, section.Name.rstrip(b"\0")), section.VirtualAddress,
                       section.VirtualAddress + size, bool(section.IMAGE_SCN_MEM_WRITE),
                       bool(executable), bool(section.IMAGE_SCN_MEM_SHARED))

    def _read_version(self, pe):
        """The version resources (how many, each language's leaves), their
        string fields and the first one's fixed versions as (MS, LS) pairs."""
        self.version_resources = 0
        resources = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
        for entry in resources.entries if resources else []:
            if entry.id == pefile.RESOURCE_TYPE["RT_VERSION"]:
                self.version_resources += sum(len(name.directory.entries)
                                              for name in entry.directory.entries)
        self.version_strings = {}
        for info in getattr(pe, "FileInfo", []):
            for entry in info:
                if entry.Key != b"StringFileInfo":
                    continue
                for table in entry.StringTable:
                    self.version_strings.update((_text(k), v.decode("utf-8", "backslashreplace"))
                                                for k, v in table.entries.items())
        fixed = getattr(pe, "VS_FIXEDFILEINFO", None)
        self.file_version = (fixed[0].FileVersionMS, fixed[0].FileVersionLS) if fixed else None
        self.product_version = (fixed[0].ProductVersionMS, fixed[0].ProductVersionLS) if fixed else None

    def section_at(self, rva):
        """The section holding a relative virtual address, or None."""
        return next((s for s in self.sections if s.start <= rva < s.end), None)

    def imported_dlls(self):
        """The imported DLLs' names in the file's order, each once."""
        return list(dict.fromkeys(dll for dll, _ in self.imports))
