"""Arguments checked before they reach the program: a wrong one is a
ValueError or TypeError that names the argument and its value."""

import numbers
import operator


def _is_text(value):
    return isinstance(value, (str, bytes))


def number(key, value):
    """A real number (not a bool, not text) as a float."""
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError("%s takes a number, not %r" % (key, value))
    return float(value)


def integer(key, value):
    """A whole number (Python or numpy) as an int."""
    if isinstance(value, bool):
        raise TypeError("%s takes a whole number, not %r" % (key, value))
    try:
        return operator.index(value)
    except TypeError:
        raise TypeError("%s takes a whole number, not %r" % (key, value)) from None


def non_negative(key, value):
    """A number of at least 0, kept an int where it is one."""
    v = number(key, value)
    if v < 0:
        raise ValueError("%s takes a number of at least 0, not %r" % (key, value))
    return value if isinstance(value, numbers.Integral) else v


def sequence(key, value, what):
    """A list or tuple (one text is refused: "LP" would be two names)."""
    if _is_text(value) or not isinstance(value, (list, tuple)):
        raise TypeError("%s takes a list of %s, not %r" % (key, what, value))
    return list(value)


def integers_within(key, value, low, high, what):
    out = []
    for v in sequence(key, value, what):
        n = integer(key, v)
        if not low <= n <= high:
            raise ValueError("%s takes %s from %d to %d, not %r" % (key, what, low, high, v))
        out.append(n)
    return out


def names(key, value):
    out = sequence(key, value, "names")
    for v in out:
        if not isinstance(v, str) or not v:
            raise TypeError("%s takes a list of names, not %r" % (key, value))
    return out


def text(key, value):
    if not isinstance(value, str):
        raise TypeError("%s takes a text, not %r" % (key, value))
    return value


def channel_index(names_held, key, where):
    """The channel a name or a number (Python or numpy) picks. A name that
    two channels carry picks none: their numbers say which is meant."""
    if isinstance(key, str):
        found = [i for i, n in enumerate(names_held) if n == key]
        if len(found) == 1:
            return found[0]
        if not found:
            raise KeyError("no channel %r in %s (%s)" % (key, where, ", ".join(names_held)))
        raise KeyError("channel name %r is ambiguous in %s: channels %s carry it; give the "
                       "channel's number" % (key, where, ", ".join(str(i) for i in found)))
    index = integer("channel", key)
    if not 0 <= index < len(names_held):
        raise IndexError("no channel %d in %s (channels 0 to %d)" % (index, where,
                                                                    len(names_held) - 1))
    return index
