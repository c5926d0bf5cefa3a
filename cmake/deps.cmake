# Every third-party library comes from a Debian package (see install.sh).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)

# Imported targets for the libraries found through pkg-config; each is created
# only when the package is present so that a partial machine still configures
# the modules that do not need it.
function(kv_pkg target module)
  pkg_check_modules(${target} IMPORTED_TARGET GLOBAL ${module})
  if(${target}_FOUND)
    add_library(kv::${target} ALIAS PkgConfig::${target})
  endif()
endfunction()

kv_pkg(png libpng)
kv_pkg(freetype freetype2)
kv_pkg(pcre libpcre)
kv_pkg(jsonc json-c)
kv_pkg(zip libzip)
kv_pkg(ogg ogg)
kv_pkg(tremor vorbisidec)
kv_pkg(sdl2 sdl2)
kv_pkg(gl gl)
kv_pkg(egl egl)
kv_pkg(curl libcurl)
kv_pkg(box2d box2d)
find_package(JPEG)
find_package(GIF)
