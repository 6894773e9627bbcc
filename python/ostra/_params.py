"""The constructor parameters of the package's scikit-learn style classes:
get_params, set_params and a repr of the changed ones."""

import inspect


class Params:
    """get_params / set_params over the keyword-only constructor
    parameters, each kept as an attribute of the same name."""

    @classmethod
    def _param_names(cls):
        return [p.name for p in inspect.signature(cls.__init__).parameters.values()
                if p.kind == p.KEYWORD_ONLY]

    def get_params(self, deep=True):
        """The constructor's parameters as a dict."""
        return {name: getattr(self, name) for name in self._param_names()}

    def set_params(self, **params):
        """Sets constructor parameters by name; returns self. An unknown
        name raises ValueError."""
        valid = self._param_names()
        for name, value in params.items():
            if name not in valid:
                raise ValueError(f"invalid parameter {name!r} for {type(self).__name__}; "
                                 f"valid ones: {', '.join(valid)}")
            setattr(self, name, value)
        return self

    def __repr__(self):
        default = type(self)()
        changed = [f"{n}={getattr(self, n)!r}" for n in self._param_names()
                   if getattr(self, n) is not getattr(default, n)
                   and getattr(self, n) != getattr(default, n)]
        return f"{type(self).__name__}({', '.join(changed)})"
