# Run by CPack on its staging tree before it builds the package: adds the
# package's copyright and changelog, and compresses the changelog and the
# manual pages as Debian keeps them, without a time stamp so the package's
# bytes depend on its sources only.

set(doc_dir "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/${CPACK_PACKAGE_NAME}")
file(MAKE_DIRECTORY "${doc_dir}")
file(COPY_FILE "${CPACK_PV_DOCUMENTS_DIR}/copyright" "${doc_dir}/copyright")

execute_process(COMMAND date -u -R -d "${CPACK_PV_RELEASE_DATE}"
  OUTPUT_VARIABLE release_time OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
file(WRITE "${doc_dir}/changelog" "\
${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium

  * Release ${CPACK_PACKAGE_VERSION}; the README tells what each program does.

 -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${release_time}
")

file(GLOB_RECURSE manual_pages "${CPACK_TEMPORARY_DIRECTORY}/*/share/man/*.[1-9]")
foreach(file IN LISTS manual_pages ITEMS "${doc_dir}/changelog")
  execute_process(COMMAND gzip -9 -n -f "${file}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
