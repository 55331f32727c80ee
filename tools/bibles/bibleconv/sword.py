"""SWORD module reader: exports the module to OSIS with the SWORD tools (mod2osis from
Debian's libsword-utils) and reads that. The module's .conf supplies defaults for the
title, abbreviation, language and licence."""
import configparser
import glob
import os
import shutil
import subprocess

from . import books as B
from . import osis
from .writer import BuildError

SWORD_ROOTS = ("/usr/share/sword", "/usr/local/share/sword")


def find_conf(module, roots=None):
    """The module's .conf as a dict of its keys (first value of repeated keys), and the
    SWORD root it was found in. Modules are named case-insensitively, as SWORD does."""
    roots = list(roots or [])
    if os.environ.get("SWORD_PATH"):
        roots.insert(0, os.environ["SWORD_PATH"])
    roots.extend(SWORD_ROOTS)
    for root in roots:
        for path in sorted(glob.glob(os.path.join(root, "mods.d", "*.conf"))):
            parser = configparser.ConfigParser(strict=False, interpolation=None, allow_no_value=True)
            parser.optionxform = str
            try:
                with open(path, encoding="utf-8", errors="replace") as fh:
                    parser.read_file(fh)
            except configparser.Error:
                continue
            for section in parser.sections():
                if section.lower() == module.lower():
                    return dict(parser[section]), root, section
    raise BuildError(f"SWORD module {module!r} is not installed (looked in {', '.join(roots)})")


def defaults(conf):
    lang = (conf.get("Lang") or "").split("-")[0].lower()
    return {
        "title": conf.get("Description"),
        "abbreviation": conf.get("Abbreviation"),
        "language": B.LANGUAGE_NAMES.get(lang),
        "license": conf.get("DistributionLicense") or conf.get("Copyright"),
    }


def export_osis(module, root):
    tool = shutil.which("mod2osis")
    if tool is None:
        raise BuildError("mod2osis is missing: install Debian's libsword-utils")
    env = dict(os.environ, SWORD_PATH=root, LC_ALL="C.UTF-8")
    # An argument vector, never a shell: the module name comes from the command line.
    done = subprocess.run([tool, module], stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, check=False)
    if done.returncode != 0 or not done.stdout:
        raise BuildError(f"mod2osis {module} failed: {done.stderr.decode('utf-8', 'replace').strip()}")
    return done.stdout.decode("utf-8", "replace")


def read(bible, module, roots=None):
    """Reads the module into bible; answers the conf defaults for the meta row."""
    conf, root, section = find_conf(module, roots)
    osis.read_text(bible, export_osis(section, root), f"SWORD module {section}")
    return defaults(conf)
