# Who ships Quorvanel and which release this is: read by the tools' --version,
# the LV2 description, the desktop files, the man pages and the package.
set(QVL_MAINTAINER_NAME "Quorvanel developers")
set(QVL_MAINTAINER_EMAIL "developers@quorvanel.org")
set(QVL_HOMEPAGE "https://quorvanel.org")
set(QVL_RELEASE_DATE "2026-12-12")  # the day PROJECT_VERSION was released
set(QVL_RELEASE_DATE_RFC2822 "Sat, 12 Dec 2026 00:00:00 +0000")  # the same day, as Debian changelogs write it

add_library(qvl_version INTERFACE)
target_compile_definitions(qvl_version INTERFACE QVL_VERSION="${PROJECT_VERSION}")
target_include_directories(qvl_version INTERFACE ${PROJECT_SOURCE_DIR})
