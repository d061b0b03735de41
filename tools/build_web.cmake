# Builds the front end for one build tree in a private copy of web/, so that
# trees never share node_modules or an output folder with each other or with
# `npm test` in web/.
#
#   cmake -DNPM=... -DWEB=<web> -DWORK=<copy> -DOUT=<dist> -DSTAMP=<file> -P build_web.cmake
cmake_minimum_required(VERSION 3.25)

file(MAKE_DIRECTORY "${WORK}")
file(LOCK "${WORK}.lock" GUARD PROCESS TIMEOUT 1200)

foreach(dir src public)
  file(REMOVE_RECURSE "${WORK}/${dir}")
  if(EXISTS "${WEB}/${dir}")
    file(COPY "${WEB}/${dir}" DESTINATION "${WORK}")
  endif()
endforeach()
foreach(f package.json package-lock.json index.html vite.config.ts tsconfig.json)
  file(COPY "${WEB}/${f}" DESTINATION "${WORK}")
endforeach()

set(installed "${WORK}/node_modules/.vaskel-lock")
set(need_install TRUE)
if(EXISTS "${installed}")
  file(SHA256 "${installed}" have)
  file(SHA256 "${WEB}/package-lock.json" want)
  if(have STREQUAL want)
    set(need_install FALSE)
  endif()
endif()
if(need_install)
  message(STATUS "front end: npm ci")
  execute_process(COMMAND "${NPM}" ci --no-audit --no-fund --prefer-offline
                  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "npm ci failed in ${WORK}")
  endif()
  file(COPY_FILE "${WEB}/package-lock.json" "${installed}")
endif()

execute_process(COMMAND "${WORK}/node_modules/.bin/vite" build --outDir "${OUT}" --emptyOutDir --logLevel warn
                WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "vite build failed")
endif()
file(TOUCH "${STAMP}")
