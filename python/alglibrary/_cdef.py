"""C header text to declarations that cffi's ``cdef`` accepts.

cffi parses plain C declarations only. The library's headers also carry
include guards, ``#if`` branches for C++ and other platforms, and attribute
macros such as the visibility macro. This module runs a small preprocessor
over a header, in Python so that no C compiler is needed at run time:

* comments and line continuations are removed;
* ``#if``/``#ifdef``/``#ifndef``/``#elif``/``#else``/``#endif`` are evaluated
  with nothing predefined (so ``__cplusplus`` and platform macros are unset);
* ``#include`` lines are dropped (cffi knows the standard integer types);
* object-like and function-like macros are expanded where they are used
  (with their last definitions: the headers do not redefine macros);
* ``__attribute__((...))`` and ``__declspec(...)`` are removed after expansion;
* every macro whose value is an integer constant is kept as a ``#define``
  line, which cffi turns into an integer constant of the library object.
"""

import re

_TOKEN = re.compile(
    r"""(?P<space>\s+)
      | (?P<string>"(?:\\.|[^"\\])*"|'(?:\\.|[^'\\])*')
      | (?P<ident>[A-Za-z_]\w*)
      | (?P<number>\.?\d(?:[eEpP][+-]|[\w.])*)
      | (?P<punct>\#\#|&&|\|\||<<|>>|[<>=!]=|->|.)""",
    re.VERBOSE | re.DOTALL,
)
_INTEGER = re.compile(r"^\(?\s*([-+]?)\s*(0[xX][0-9a-fA-F]+|[1-9]\d*|0[0-7]*)[uUlL]*\s*\)?$")
_STRIPPED_ATTRIBUTES = ("__attribute__", "__declspec")


class HeaderError(ValueError):
    """A header this preprocessor cannot read."""


def _tokens(text):
    return [m.group(0) for m in _TOKEN.finditer(text)]


def _strip_comments(text):
    """Removes /* */ and // comments (outside string literals) and joins
    continued lines."""
    text = text.replace("\\\r\n", "").replace("\\\n", "")
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            if j < 0:
                raise HeaderError("unterminated comment")
            out.append(" " if "\n" not in text[i:j] else "\n" * text.count("\n", i, j))
            i = j + 2
        elif text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        else:
            out.append(c)
            i += 1
    return "".join(out)


class _Macro:
    def __init__(self, body, params=None):
        self.body = body  # list of tokens
        self.params = params  # None for an object-like macro


def _parse_define(rest):
    m = re.match(r"([A-Za-z_]\w*)(\((.*?)\))?(.*)$", rest, re.DOTALL)
    if not m:
        raise HeaderError("malformed #define: " + rest)
    name, has_params, params, body = m.group(1), m.group(2), m.group(3), m.group(4)
    if has_params:
        names = [p.strip() for p in params.split(",") if p.strip()]
        return name, _Macro(_tokens(body.strip()), names)
    return name, _Macro(_tokens(body.strip()))


def _arguments(tokens, i):
    """Splits the parenthesised argument list starting at tokens[i] == '('.
    Returns (arguments as token lists, index after the closing parenthesis)."""
    depth, args, current = 0, [], []
    for j in range(i, len(tokens)):
        t = tokens[j]
        if t == "(":
            depth += 1
            if depth == 1:
                continue
        elif t == ")":
            depth -= 1
            if depth == 0:
                args.append(current)
                return args, j + 1
        elif t == "," and depth == 1:
            args.append(current)
            current = []
            continue
        current.append(t)
    raise HeaderError("unbalanced parentheses in a macro call")


def _next_significant(tokens, i):
    while i < len(tokens) and tokens[i].isspace():
        i += 1
    return i


def _expand(tokens, macros, hidden=frozenset()):
    out = []
    i = 0
    while i < len(tokens):
        t = tokens[i]
        macro = macros.get(t) if t not in hidden else None
        if macro is None:
            out.append(t)
            i += 1
            continue
        if macro.params is None:
            out.extend(_expand(macro.body, macros, hidden | {t}))
            i += 1
            continue
        j = _next_significant(tokens, i + 1)
        if j >= len(tokens) or tokens[j] != "(":
            out.append(t)  # a function-like macro's name without a call
            i += 1
            continue
        args, i = _arguments(tokens, j)
        if args == [[]] and not macro.params:
            args = []
        values = {p: _expand(a, macros, hidden) for p, a in zip(macro.params, args)}
        body = []
        for b in macro.body:
            body.extend(values.get(b, [b]))
        out.extend(_expand(body, macros, hidden | {t}))
    return out


def _strip_attributes(tokens):
    out = []
    i = 0
    while i < len(tokens):
        if tokens[i] in _STRIPPED_ATTRIBUTES:
            j = _next_significant(tokens, i + 1)
            if j < len(tokens) and tokens[j] == "(":
                _, i = _arguments(tokens, j)
                continue
        out.append(tokens[i])
        i += 1
    return out


def _int_literal(text):
    """Value of a C integer literal: decimal, 0x hexadecimal or 0 octal, any suffix."""
    digits = text.rstrip("uUlL")
    return int(digits, 8) if re.match(r"0\d", digits) else int(digits, 0)


def _condition(expr, macros):
    """Value of an #if expression: defined(), integers, macros, C operators."""
    expr = re.sub(r"\bdefined\s*\(\s*(\w+)\s*\)|\bdefined\s+(\w+)",
                  lambda m: " 1 " if (m.group(1) or m.group(2)) in macros else " 0 ", expr)
    tokens = _expand(_tokens(expr), macros)
    py = []
    for t in tokens:
        if t.isspace():
            continue
        if t == "&&":
            py.append(" and ")
        elif t == "||":
            py.append(" or ")
        elif t == "!":
            py.append(" not ")
        elif re.match(r"[A-Za-z_]", t):
            py.append("0")  # an undefined identifier is 0
        elif re.match(r"\d", t):
            try:
                py.append(str(_int_literal(t)))
            except ValueError:
                raise HeaderError("unsupported number in #if: " + t) from None
        elif t in ("(", ")", "==", "!=", "<", ">", "<=", ">=", "+", "-", "*", "/", "%"):
            py.append(t.replace("/", "//"))
        else:
            raise HeaderError("unsupported #if expression: " + expr.strip())
    try:
        return bool(eval("".join(py) or "0", {"__builtins__": {}}))  # noqa: S307 - digits and operators only
    except (SyntaxError, ZeroDivisionError):
        raise HeaderError("unsupported #if expression: " + expr.strip()) from None


def _integer(macro, macros):
    """Value of an object-like macro that is one integer literal, else None."""
    if macro.params is not None:
        return None
    m = _INTEGER.match("".join(_expand(macro.body, macros)).strip())
    if not m:
        return None
    value = _int_literal(m.group(2))
    return -value if m.group(1) == "-" else value


def header_to_cdef(text):
    """Declarations of a C header in the form ``ffi.cdef`` accepts."""
    macros = {}
    stack = []  # per #if level: [this branch active, some branch taken]
    lines = []
    for line in _strip_comments(text).split("\n"):
        stripped = line.strip()
        active = all(level[0] for level in stack)
        if stripped.startswith("#"):
            m = re.match(r"#\s*(\w*)\s*(.*)$", stripped, re.DOTALL)
            word, rest = m.group(1), m.group(2).strip()
            if word in ("if", "ifdef", "ifndef"):
                if not active:
                    stack.append([False, True])
                    continue
                if word == "if":
                    value = _condition(rest, macros)
                else:
                    value = (rest.split()[0] in macros) == (word == "ifdef")
                stack.append([value, value])
            elif word in ("elif", "else"):
                if not stack:
                    raise HeaderError("#" + word + " without #if")
                level = stack[-1]
                outer = all(lv[0] for lv in stack[:-1])
                if level[1] or not outer:
                    level[0] = False
                else:
                    level[0] = word == "else" or _condition(rest, macros)
                    level[1] = level[0]
            elif word == "endif":
                if not stack:
                    raise HeaderError("#endif without #if")
                stack.pop()
            elif not active:
                continue
            elif word == "define":
                name, macro = _parse_define(rest)
                macros[name] = macro
            elif word == "undef":
                macros.pop(rest.split()[0], None)
            elif word == "error":
                raise HeaderError("#error " + rest)
            # #include, #pragma, #line and unknown directives: nothing to declare
            continue
        if active:
            lines.append(line)
    if stack:
        raise HeaderError("#if without #endif")

    body = "".join(_strip_attributes(_expand(_tokens("\n".join(lines)), macros)))
    body = re.sub(r'extern\s+"C"\s*\{', "", body)  # an unguarded linkage block
    body = re.sub(r'extern\s+"C"', "", body)
    constants = []
    for name, macro in macros.items():
        value = _integer(macro, macros)
        if value is not None:
            constants.append("#define %s %d" % (name, value))
    return "\n".join(constants) + "\n" + _drop_unmatched_closing_braces(body)


def _drop_unmatched_closing_braces(body):
    """Removes a closing brace left over from an unguarded ``extern "C" {``."""
    out, depth = [], 0
    for t in _tokens(body):
        if t == "{":
            depth += 1
        elif t == "}":
            if depth == 0:
                continue
            depth -= 1
        out.append(t)
    return "".join(out)
