# Gives the programs in bin/ a settings file of their own for development runs and the demo,
# so that the launcher and the uploader share one AES key. The key is made up here, once per
# build folder, and never leaves it; an existing file is left as it is.
set(LAUNCHER_SETTINGS_FILE ${CMAKE_BINARY_DIR}/bin/settings.ini)
if(NOT EXISTS ${LAUNCHER_SETTINGS_FILE})
  string(RANDOM LENGTH 16
    ALPHABET "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
    launcher_dev_aes_key)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  file(WRITE ${LAUNCHER_SETTINGS_FILE}.part
    "# Settings of the programs in this folder, made for this build folder only.\n"
    "# aes_key: the 16-character key the launcher and the uploader share.\n"
    "aes_key=${launcher_dev_aes_key}\n")
  # The key is a secret: only the owner may read it.
  file(CHMOD ${LAUNCHER_SETTINGS_FILE}.part PERMISSIONS OWNER_READ OWNER_WRITE)
  file(RENAME ${LAUNCHER_SETTINGS_FILE}.part ${LAUNCHER_SETTINGS_FILE})
  unset(launcher_dev_aes_key)
  message(STATUS "Wrote a development settings file with a new AES key: ${LAUNCHER_SETTINGS_FILE}")
endif()
