#!/usr/bin/env python3
"""The README's section "Configuration" names every preference key and every command-line option.

  tests/tools/readme_configuration_test.py SOURCE_DIR LUMRIK_BINARY    checks the tree
  tests/tools/readme_configuration_test.py --self-test SOURCE_DIR       shows that each check finds a fault

Checked against:
  - the key list platform/prefs/preference_keys.h, which in turn is checked against the code: every key the
    code reads or writes through the preferences (or reads from lumrik.ini through QSettings) must stand in
    the list, and every listed key must be used. The code names a key by a literal, a constant, a function
    returning it or a lambda's argument; the key is the expression's leading term (a literal followed by
    "+ id" is a prefix), resolved through the definitions of the tree;
  - the options `lumrik --help` prints, and the options lumrik-server's parser accepts (it has no --help).
"""
import re
import subprocess
import sys
from pathlib import Path

SOURCE_FOLDERS = ("app", "platform", "backend", "runner", "server")
ACCESSORS = r"(?:getString|getInt|getBool|getDouble|getStringList|setString|setInt|setBool|setDouble|setStringList|remove|contains)"
PREFERENCE_CALL = re.compile(r"\bpreferences_?\s*(?:->|\.)\s*" + ACCESSORS + r"\s*\(")
SETTINGS_CALL = re.compile(r"\bsettings\s*->\s*(?:value|contains)\s*\(")
GETTER_CALL = re.compile(r"\b(?:getString|getInt|getBool|getDouble|getStringList)\s*\(")
WRAPPERS = re.compile(r"^(?:QString::fromLatin1|QString::fromUtf8|QStringLiteral|QLatin1String|QString)\s*\(")
LITERAL = re.compile(r'^(?:u8|u)?"((?:[^"\\]|\\.)*)"(?:_s|_L1)?$')
IDENTIFIER = re.compile(r"^\*?([A-Za-z_]\w*(?:::\w+)*)$")
CALL = re.compile(r"^([A-Za-z_]\w*(?:::\w+)*)\s*\((.*)\)$", re.S)


class Unresolved(Exception):
    pass


class Tree:
    """The C++ sources, read once."""

    def __init__(self, root, extra=None, base=None):
        self.root = Path(root)
        self.files = dict(base.files) if base else {}
        for folder in () if base else SOURCE_FOLDERS:
            for path in sorted((self.root / folder).rglob("*")):
                if path.suffix in (".cpp", ".h") and path.is_file():
                    self.files[path.relative_to(self.root).as_posix()] = strip_comments(path.read_text(encoding="utf-8"))
        self.files.update(extra or {})

    def pair(self, name):
        stem = name.rsplit(".", 1)[0]
        return [other for other in (stem + ".h", stem + ".cpp") if other != name and other in self.files]


TOKENS = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)


def strip_comments(text):
    # Comments become spaces of the same length, so positions stay; literals are kept as they are.
    def blank(match):
        token = match.group(0)
        return re.sub(r"[^\n]", " ", token) if token.startswith("/") else token
    return TOKENS.sub(blank, text)


def closing(text, open_at, pair="()"):
    """Index of the bracket that closes the one at open_at."""
    depth = 0
    i = open_at
    while i < len(text):
        c = text[i]
        if c == '"':
            i += 1
            while i < len(text) and text[i] != '"':
                i += 2 if text[i] == "\\" else 1
        elif c == pair[0]:
            depth += 1
        elif c == pair[1]:
            depth -= 1
            if depth == 0:
                return i
        i += 1
    raise Unresolved("unbalanced brackets")


def split_top(text, separator):
    parts, depth, start, i = [], 0, 0, 0
    while i < len(text):
        c = text[i]
        if c == '"':
            i += 1
            while i < len(text) and text[i] != '"':
                i += 2 if text[i] == "\\" else 1
        elif c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif c == separator and depth == 0:
            parts.append(text[start:i])
            start = i + 1
        i += 1
    parts.append(text[start:])
    return [part.strip() for part in parts]


def definitions(tree, name, file, before):
    """Where `name` is defined, nearest first: in `file` before the use, then its pair, then anywhere."""
    short = name.split("::")[-1]
    kinds = [
        ("value", re.compile(r"\b" + short + r"\s*=(?!=)\s*([^;]*);")),
        ("value", re.compile(r"\b" + short + r"\s*\{([^;{}]*)\}\s*;")),
        ("function", re.compile(r"\b" + short + r"\s*\(([^;{}()]*(?:\([^()]*\))?[^;{}()]*)\)\s*(?:const\s*)?(?:->\s*\w+\s*)?\{")),
        ("keys_loop", re.compile(r"for\s*\(\s*const\s+QString\s*&\s*" + short + r"\s*:\s*[\w.]+\s*(?:->|\.)\s*keys\(\)\s*\)")),
        ("lambda_parameter", re.compile(r"(\w+)\s*=\s*\[[^\]]*\]\s*\([^)]*\b" + short + r"\s*\)")),
        ("parameter", re.compile(r"\([^()]*\b[\w:<>&*]+[\s&*]+" + short + r"\s*[,)]")),
    ]

    def found(text, limit=None):
        hits = []
        for kind, pattern in kinds:
            for match in pattern.finditer(text):
                if limit is not None and match.start() >= limit:
                    continue
                hits.append((match.start(), kind, match))
        return hits

    local = found(tree.files[file], before)
    if local:
        # The nearest by its end; a lambda's parameter rather than the same name as a plain parameter.
        position, kind, match = max(local, key=lambda hit: (hit[2].end(), hit[1] == "lambda_parameter"))
        return [(file, kind, match)]
    for other in tree.pair(file):
        hits = [hit for hit in found(tree.files[other]) if hit[1] not in ("parameter", "keys_loop")]
        if hits:
            return [(other, kind, match) for _, kind, match in hits]
    everywhere = []
    for other, text in tree.files.items():
        if other == file or short not in text:
            continue
        everywhere += [(other, kind, match) for _, kind, match in found(text) if kind in ("value", "function")]
    return everywhere


def resolve(tree, expression, file, position, depth=0):
    """The keys (or prefixes, ending in "_") an expression names: a set of strings, or None for a key
    taken from the stored keys themselves."""
    if depth > 8:
        raise Unresolved("too deep: " + expression)
    terms = split_top(expression.strip(), "+")
    prefix = len(terms) > 1
    term = terms[0]
    while True:
        wrapper = WRAPPERS.match(term)
        if not wrapper:
            break
        end = closing(term, wrapper.end() - 1)
        inner, rest = term[wrapper.end():end], term[end + 1:].strip()
        if rest:
            raise Unresolved("cannot read " + expression)
        term = inner.strip()
    literal = LITERAL.match(term)
    if literal:
        return {literal.group(1) + ("" if not prefix or literal.group(1).endswith("_") else "*")}
    call = CALL.match(term)
    identifier = IDENTIFIER.match(term)
    name = call.group(1) if call else identifier.group(1) if identifier else None
    if not name:
        raise Unresolved("cannot read " + expression)
    keys = set()
    found_any = False
    for where, kind, match in definitions(tree, name, file, position):
        if call and kind != "function":
            continue
        if kind == "keys_loop":
            return None
        if kind == "parameter":
            raise Unresolved("the key is a parameter: " + expression)
        found_any = True
        if kind == "value":
            resolved = resolve(tree, match.group(1), where, match.start(), depth + 1)
        elif kind == "function":
            text = tree.files[where]
            body_start = match.end() - 1
            body = text[body_start:closing(text, body_start, "{}")]
            resolved = set()
            for returned in re.finditer(r"\breturn\s+([^;]+);", body):
                part = resolve(tree, returned.group(1), where, body_start + returned.start(), depth + 1)
                resolved |= part or set()
        else:  # a lambda's parameter: the arguments of the lambda's calls in that file
            text = tree.files[where]
            resolved = set()
            for use in re.finditer(r"\b" + match.group(1) + r"\s*\(", text[match.end():]):
                start = match.end() + use.end() - 1
                argument = split_top(text[start + 1:closing(text, start)], ",")[0]
                resolved |= resolve(tree, argument, where, start, depth + 1) or set()
        keys |= {key if not prefix or key.endswith("_") else key + "*" for key in resolved}
    if not found_any:
        raise Unresolved("no definition of " + name)
    return keys


def keys_used(tree):
    """{key: [places]} for every key the code uses, and the problems met on the way."""
    used, problems = {}, []
    for file, text in tree.files.items():
        if file.startswith("platform/prefs/"):
            continue
        calls = [match for match in PREFERENCE_CALL.finditer(text)]
        if "<QSettings>" in text:
            calls += [match for match in SETTINGS_CALL.finditer(text)]
        seen = {match.end() for match in calls}
        for getter in GETTER_CALL.finditer(text):
            if getter.end() not in seen:
                line = text.count("\n", 0, getter.start()) + 1
                problems.append(f"{file}:{line}: a preference getter on a receiver this check does not know")
        for match in calls:
            line = text.count("\n", 0, match.start()) + 1
            try:
                argument = split_top(text[match.end():closing(text, match.end() - 1)], ",")[0]
                if not argument:
                    continue  # contains() of QStringList and the like take no key here
                keys = resolve(tree, argument, file, match.start())
            except Unresolved as error:
                problems.append(f"{file}:{line}: cannot tell which preference key is used ({error})")
                continue
            for key in keys or ():
                used.setdefault(key, []).append(f"{file}:{line}")
    return used, problems


def listed_keys(tree):
    text = tree.files["platform/prefs/preference_keys.h"]
    return re.findall(r'"([^"]+)"', text.split("namespace preference_keys {", 1)[1])


def configuration_section(readme):
    match = re.search(r"^## Configuration\n(.*?)(?=^## )", readme, re.S | re.M)
    if not match:
        return ""
    # Only the tables count, and within them the names in backticks.
    return "\n".join(line for line in match.group(1).splitlines() if line.startswith("|"))


def backticked(section):
    return set(re.findall(r"`([^`]+)`", section))


def readme_names_key(tokens, key):
    if key.endswith("_"):
        return any(token.startswith(key + "<") for token in tokens)
    return key in tokens


def help_options(help_text):
    return set(re.findall(r"(?<![\w-])(--[a-z][a-z-]*|lumrik:)", help_text))


def server_options(tree):
    return set(re.findall(r'argument\s*==\s*u"(--[a-z-]+)"', tree.files["server/server_command.cpp"]))


def check(tree, readme, help_text):
    problems = []
    section = configuration_section(readme)
    if not section:
        return ["README.md has no section \"## Configuration\" with tables"]
    tokens = backticked(section)
    listed = listed_keys(tree)
    used, found = keys_used(tree)
    problems += found
    for key in listed:
        if not readme_names_key(tokens, key):
            shown = key + "<…>" if key.endswith("_") else key
            problems.append(f"README's configuration table lacks the preference `{shown}`")
        if key not in used:
            problems.append(f"platform/prefs/preference_keys.h lists `{key}`, which the code does not use")
    for key, places in sorted(used.items()):
        if key not in listed:
            problems.append(f"`{key}` ({', '.join(places)}) is missing from platform/prefs/preference_keys.h")
    options = help_options(help_text)
    if "--help" not in options:
        problems.append("`lumrik --help` printed no options: " + help_text[:200])
    for option in sorted(options | server_options(tree)):
        whole = re.compile(r"(?<![\w-])" + re.escape(option) + r"(?![\w-])")
        if not any(whole.search(token) for token in tokens):
            problems.append(f"README's configuration table lacks the option `{option}`")
    return problems


def run_help(binary):
    result = subprocess.run([binary, "--help"], capture_output=True, text=True, timeout=60,
                            env={"PATH": "/usr/bin:/bin", "QT_QPA_PLATFORM": "offscreen"})
    if result.returncode != 0:
        raise SystemExit(f"{binary} --help ended with {result.returncode}: {result.stderr}")
    return result.stdout


def self_test(root):
    """Each check, on a tree or README with one fault: the check must name it."""
    readme = (Path(root) / "README.md").read_text(encoding="utf-8")
    base = Tree(root)
    help_text = "  --setup-server <x>\n    --app-role <name>\n  --help\n  lumrik:<…>\n"
    unlisted = {"app/data/services/fake_reader.cpp":
                'const QString kFakeKey = u"fake_unlisted_key"_s;\n'
                'void f(Preferences* preferences) { preferences->getBool(kFakeKey); }\n'}
    hidden = {"app/data/services/fake_hidden.cpp":
              'void f(Preferences& prefs, QString k) { prefs.getString(k); }\n'}
    parameter = {"app/data/services/fake_parameter.cpp":
                 'bool f(Preferences* preferences, const QString& name) { return preferences->getBool(name).value_or(false); }\n'}
    without_row = "\n".join(line for line in readme.splitlines() if "`mail_ca_file`" not in line or not line.startswith("|"))
    without_prefix = readme.replace("`report_draft_<appointment>`", "report drafts")
    without_server_option = readme.replace("`--pool-size <n>`", "pool size")
    # "--password-file" stands inside "--app-password-file" too: only the whole option counts.
    without_password_file = readme.replace("`--password-file <file>`", "a password file")
    keys_header = base.files["platform/prefs/preference_keys.h"]
    stale = {"platform/prefs/preference_keys.h": keys_header.replace('"mail_ca_file",', '"mail_ca_file", "no_longer_read",')}
    cases = [
        ("a listed key missing from the README", base, without_row, help_text, "`mail_ca_file`"),
        ("a listed prefix missing from the README", base, without_prefix, help_text, "`report_draft_<…>`"),
        ("a key the code uses but the list lacks", Tree(root, unlisted, base), readme, help_text, "`fake_unlisted_key`"),
        ("a getter on an unknown receiver", Tree(root, hidden, base), readme, help_text, "fake_hidden.cpp:1"),
        ("a key passed in from elsewhere", Tree(root, parameter, base), readme, help_text, "fake_parameter.cpp:1"),
        ("a listed key the code no longer uses", Tree(root, stale, base), readme, help_text, "`no_longer_read`"),
        ("an option of lumrik-server the README lacks", base, without_server_option, help_text, "`--pool-size`"),
        ("an option named only inside a longer one", base, without_password_file, help_text + "  --password-file\n",
         "`--password-file`"),
        ("an option --help prints but the README lacks", base, readme, help_text + "  --bogus-option\n",
         "`--bogus-option`"),
    ]
    failures = 0
    clean = check(base, readme, help_text)
    if clean:
        print("the tree itself fails, so the cases below prove nothing:\n  " + "\n  ".join(clean))
        return 1
    for name, tree, text, shown_help, expected in cases:
        problems = check(tree, text, shown_help)
        if any(expected in problem for problem in problems):
            print(f"ok: {name}")
        else:
            failures += 1
            print(f"FAILED: {name}: expected a problem naming {expected}, got {problems}")
    return 1 if failures else 0


def main(arguments):
    if arguments[:1] == ["--self-test"] and len(arguments) == 2:
        return self_test(arguments[1])
    if len(arguments) != 2:
        print(__doc__)
        return 2
    root, binary = arguments
    tree = Tree(root)
    problems = check(tree, (Path(root) / "README.md").read_text(encoding="utf-8"), run_help(binary))
    for problem in problems:
        print(problem)
    if not problems:
        used, _ = keys_used(tree)
        print(f"README's configuration table names all {len(used)} preference keys and every option")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
