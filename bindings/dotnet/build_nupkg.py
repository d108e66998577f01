"""Builds Tarvo.nupkg, the NuGet package of the .NET binding, with Python's zipfile (no NuGet
client needed):
    python3 build_nupkg.py OUTPUT.nupkg VERSION Tarvo.dll Tarvo.xml RID=LIBRARY...
The assembly goes to lib/net45/, each native library to runtimes/RID/native/ (linux-x64:
libtarvo.so, win-x64 and win-x86: TarvoLib.dll)."""

import sys
import zipfile
from pathlib import Path
from xml.sax.saxutils import escape

NUSPEC = """<?xml version="1.0" encoding="utf-8"?>
<package xmlns="http://schemas.microsoft.com/packaging/2013/05/nuspec.xsd">
  <metadata>
    <id>Tarvo</id>
    <version>{version}</version>
    <authors>TarvoLib</authors>
    <description>.NET binding of TarvoLib, the monitoring platform's client library, with the native library for {rids}.</description>
    <requireLicenseAcceptance>false</requireLicenseAcceptance>
  </metadata>
</package>
"""
CONTENT_TYPES = """<?xml version="1.0" encoding="utf-8"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
  <Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml" />
  <Default Extension="nuspec" ContentType="application/octet" />
  <Default Extension="dll" ContentType="application/octet" />
  <Default Extension="xml" ContentType="application/octet" />
  <Default Extension="so" ContentType="application/octet" />
</Types>
"""
RELATIONSHIPS = """<?xml version="1.0" encoding="utf-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
  <Relationship Type="http://schemas.microsoft.com/packaging/2010/07/manifest" Target="/Tarvo.nuspec" Id="manifest" />
</Relationships>
"""
NATIVE_NAMES = {"linux-x64": "libtarvo.so", "win-x64": "TarvoLib.dll", "win-x86": "TarvoLib.dll"}


def main(output: str, version: str, assembly: str, documentation: str, *natives: str) -> None:
    libraries = dict(native.split("=", 1) for native in natives)
    with zipfile.ZipFile(output, "w", zipfile.ZIP_DEFLATED) as package:
        package.writestr("Tarvo.nuspec", NUSPEC.format(version=escape(version),
                                                       rids=escape(", ".join(libraries))))
        package.writestr("[Content_Types].xml", CONTENT_TYPES)
        package.writestr("_rels/.rels", RELATIONSHIPS)
        package.write(assembly, "lib/net45/Tarvo.dll")
        package.write(documentation, "lib/net45/Tarvo.xml")
        for rid, library in libraries.items():
            package.write(library, f"runtimes/{rid}/native/{NATIVE_NAMES[rid]}")


if __name__ == "__main__":
    if len(sys.argv) < 6 or not Path(sys.argv[3]).is_file():
        sys.exit(__doc__)
    main(*sys.argv[1:])
