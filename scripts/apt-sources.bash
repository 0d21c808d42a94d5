# Sourced by the scripts that need Debian's archive beyond what apt installs (source packages,
# debootstrap): every address comes from the machine's own apt configuration, so a machine whose
# apt uses another mirror, a proxy or a local cache keeps using it. Nothing here names a mirror.

# Prints "URI SUITE" for each bookworm suite (bookworm, bookworm-updates, bookworm-security) that
# apt already fetches binary packages of the main component from, one per line, as apt has them.
debian_bookworm_repos() {
  apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Created-By: Packages' 2>/dev/null |
    awk '$3 == "main" && $2 ~ /^bookworm(-updates|-security)?$/ { print $1, $2 }' | sort -u
}

# The URI that serves the bookworm suite itself (for debootstrap); fails with a message when apt
# has none.
debian_archive_uri() {
  local uri
  uri=$(debian_bookworm_repos | awk '$2 == "bookworm" { print $1; exit }')
  if [ -z "$uri" ]; then
    echo "$(basename "$0"): apt has no source for Debian bookworm main; add one to /etc/apt/sources.list.d and run again" >&2
    return 1
  fi
  echo "$uri"
}

# deb822 deb-src stanzas that mirror apt's own bookworm entries: the same URIs, suites and
# component, so source packages come from where binary packages already do.
debian_source_stanzas() {
  local repos uri suite
  repos=$(debian_bookworm_repos)
  if [ -z "$repos" ]; then
    echo "$(basename "$0"): apt has no source for Debian bookworm main; add one to /etc/apt/sources.list.d and run again" >&2
    return 1
  fi
  while read -r uri suite; do
    printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n\n' \
      "$uri" "$suite"
  done <<<"$repos"
}
