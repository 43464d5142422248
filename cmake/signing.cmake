# The development signing key pair of this build tree and the step that signs programs for the
# storage card with it. The pair is made once per build tree (never committed); `devicectl init`
# installs its public key among the device root's trusted keys and `devicectl sign` uses its
# private key.
set(HU_DEV_KEY_DIR ${CMAKE_BINARY_DIR}/keys)
set(HU_DEV_SIGNING_KEY ${HU_DEV_KEY_DIR}/dev_ed25519.pem)
set(HU_DEV_PUBLIC_KEY ${HU_DEV_KEY_DIR}/dev_ed25519.pub.pem)
find_program(HU_OPENSSL openssl)
if(NOT EXISTS ${HU_DEV_SIGNING_KEY} OR NOT EXISTS ${HU_DEV_PUBLIC_KEY})
  if(HU_OPENSSL)
    file(MAKE_DIRECTORY ${HU_DEV_KEY_DIR})
    execute_process(COMMAND sh -c "umask 077 && '${HU_OPENSSL}' genpkey -algorithm ed25519 -out '${HU_DEV_SIGNING_KEY}' && '${HU_OPENSSL}' pkey -in '${HU_DEV_SIGNING_KEY}' -pubout -out '${HU_DEV_PUBLIC_KEY}'"
                    RESULT_VARIABLE _hu_keygen)
    if(NOT _hu_keygen EQUAL 0)
      message(WARNING "Could not make the development signing key in ${HU_DEV_KEY_DIR}")
    endif()
  else()
    message(WARNING "openssl not found: no development signing key; card programs stay unsigned")
  endif()
endif()

# hu_sign_programs(NAME FOLDER VOLUME [DEPENDS target...]): a target, run at every build, that signs
# every program under FOLDER (*.exe, *.dll and ELF files) whose signature does not hold, for the
# device paths the programs have when FOLDER is the volume VOLUME ("SDMMC").
function(hu_sign_programs name folder volume)
  cmake_parse_arguments(S "" "" "DEPENDS" ${ARGN})
  add_custom_target(${name} ALL
    COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/sign_programs.sh ${HU_DEV_SIGNING_KEY} ${folder} ${volume}
    COMMENT "Signing the programs under ${folder}"
    VERBATIM)
  if(S_DEPENDS)
    add_dependencies(${name} ${S_DEPENDS})
  endif()
endfunction()
