namespace refhost {}
