// Words a shell runs itself, without looking on PATH: the keywords and builtins of the POSIX shell,
// bash, zsh, fish, cmd.exe and PowerShell (with PowerShell's own aliases), lower-cased. A line
// that begins with one of them, at whatever shell reads it, is a command.
const POSIX_AND_BASH = [
  "if", "then", "else", "elif", "fi", "case", "esac", "for", "select", "while", "until", "do", "done", "in",
  "function", "time", "coproc", "alias", "bg", "bind", "break", "builtin", "caller", "cd", "command", "compgen",
  "complete", "compopt", "continue", "declare", "dirs", "disown", "echo", "enable", "eval", "exec", "exit",
  "export", "false", "fc", "fg", "getopts", "hash", "help", "history", "jobs", "kill", "let", "local", "logout",
  "mapfile", "popd", "printf", "pushd", "pwd", "read", "readarray", "readonly", "return", "set", "shift", "shopt",
  "source", "suspend", "test", "times", "trap", "true", "type", "typeset", "ulimit", "umask", "unalias", "unset",
  "wait",
];
const ZSH = [
  "foreach", "end", "repeat", "nocorrect", "noglob", "autoload", "bindkey", "chdir", "disable", "emulate",
  "float", "functions", "integer", "limit", "print", "pushln", "r", "rehash", "sched", "setopt", "unfunction",
  "unhash", "unlimit", "unsetopt", "vared", "whence", "where", "which", "zcompile", "zle", "zmodload", "zstyle",
];
const FISH = [
  "begin", "and", "or", "not", "switch", "abbr", "argparse", "block", "breakpoint", "commandline", "contains",
  "count", "emit", "funced", "funcsave", "isatty", "math", "random", "status", "string",
];
const CMD = [
  "assoc", "call", "cls", "color", "copy", "date", "del", "dir", "endlocal", "erase", "ftype", "goto", "md",
  "mkdir", "mklink", "move", "path", "pause", "prompt", "rd", "ren", "rename", "rmdir", "setlocal", "start",
  "title", "ver", "verify", "vol",
];
const POWERSHELL = [
  "catch", "class", "data", "dynamicparam", "enum", "filter", "finally", "foreach", "param", "process", "throw",
  "trap", "try", "using", "ac", "cat", "clc", "clear", "cp", "cpi", "diff", "epal", "gc", "gci", "gps", "h",
  "icm", "iex", "ihy", "ipal", "ipmo", "irm", "iwr", "ls", "mi", "mount", "mv", "ni", "nv", "ps", "ri", "rm",
  "rni", "rp", "rv", "sal", "saps", "sc", "sl", "sleep", "sp", "spps", "sv", "write",
];

export const SHELL_WORDS: ReadonlySet<string> = new Set([...POSIX_AND_BASH, ...ZSH, ...FISH, ...CMD, ...POWERSHELL]);
