! Reads a grid file the way a Fortran analysis code does: a sequential unformatted
! file of six records. Prints what it read, one value a line, for the test to check.
program grid_reader
  implicit none
  integer :: n(3), i, j, k, unit_status
  double precision :: origin(3), del1(3), del2(3), del3(3)
  double precision, allocatable :: rho(:, :, :)
  character(len=512) :: path

  call get_command_argument(1, path)
  open(unit=11, file=trim(path), form='unformatted', access='sequential', status='old', iostat=unit_status)
  if (unit_status /= 0) stop 2
  read(11) n(1), n(2), n(3)
  read(11) origin
  read(11) del1
  read(11) del2
  read(11) del3
  allocate(rho(n(3), n(2), n(1)))
  read(11) (((rho(k, j, i), k = 1, n(3)), j = 1, n(2)), i = 1, n(1))
  close(11)

  write(*, '(3i8)') n
  write(*, '(3es26.17e3)') origin
  write(*, '(3es26.17e3)') del1
  write(*, '(3es26.17e3)') del2
  write(*, '(3es26.17e3)') del3
  ! density(i, j, k) for every distinct point, in file order: i fastest
  do k = 1, n(3)
    do j = 1, n(2)
      do i = 1, n(1)
        write(*, '(es26.17e3)') rho(k, j, i)
      end do
    end do
  end do
  deallocate(rho)
end program grid_reader
