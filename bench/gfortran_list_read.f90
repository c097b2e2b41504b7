! Yardstick: how a Fortran user reads a density grid, built with gfortran -O2.
!
!   gfortran_list_read FILE.xsf
!
! Skips records until one whose first word contains DATAGRID_3D, reads the counts, the origin
! and the three spanning vectors, then the whole grid with one list-directed READ into an
! allocated array. Prints "values=<count> sum=<sum in file order>".
program gfortran_list_read
  implicit none
  character(len=4096) :: path
  character(len=256) :: word
  integer :: n1, n2, n3, u, i, j, k
  double precision :: origin(3), span(3, 3), total
  double precision, allocatable :: rho(:, :, :)
  character(len=40) :: text

  if (command_argument_count() /= 1) stop 'usage: gfortran_list_read FILE.xsf'
  call get_command_argument(1, path)
  open (newunit=u, file=trim(path), status='old', action='read')
  do
    read (u, *) word
    if (index(word, 'DATAGRID_3D') > 0) exit
  end do
  read (u, *) n1, n2, n3
  read (u, *) origin
  read (u, *) span(:, 1)
  read (u, *) span(:, 2)
  read (u, *) span(:, 3)
  allocate (rho(n1, n2, n3))
  read (u, *) rho
  close (u)

  total = 0.0d0
  do k = 1, n3
    do j = 1, n2
      do i = 1, n1
        total = total + rho(i, j, k)
      end do
    end do
  end do
  write (text, '(es26.17e3)') total
  write (*, '(a,i0,a,a)') 'values=', size(rho, kind=8), ' sum=', trim(adjustl(text))
end program gfortran_list_read
