# The Debian packages the builds need, by purpose (sourced by the Makefile's scripts).
NATIVE_PACKAGES="cmake ninja-build g++ make libgtest-dev googletest python3 binutils"
WINDOWS_PACKAGES="g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 wine wine32:i386 xvfb xauth xdotool imagemagick"
# make release: the Windows archive is a zip.
RELEASE_PACKAGES="zip"
# The index reader's fuzzing (libFuzzer), run briefly by make test and at length by make fuzz.
FUZZ_PACKAGES="clang libclang-rt-14-dev"
# The table driver's interoperability test: independent readers of the tables and indexes it
# writes (dbfread, Perl XBase), and tables written by another writer (python3-dbf).
NATIVE_PACKAGES="$NATIVE_PACKAGES python3-dbfread python3-dbf libdbd-xbase-perl"
